#pragma once
// Paths in the command lines the runner prints for a person to paste: ones
// that work from any folder.

#include <string>

#include "sim/sim_options.h"

// This program's own absolute path, or "tendwell-sim" when it cannot be read.
std::string RunnerPath();

// path made absolute against the working folder.
std::string AbsolutePath(const std::string& path);

// The command that opens the run of options in the viewer, from the folder
// that holds Data/: the same script, seed, settings and placements, and every
// Update given options.dt, so that the viewer passes through the run's
// states. With realTime, no --dt: the viewer's own frame times (the
// checker's random ones cannot be given).
std::string WatchCommand(const SimOptions& options, bool realTime = false);
