#pragma once
// Paths in the command lines the runner prints for a person to paste: ones
// that work from any folder.

#include <string>

#include "sim/sim_options.h"

// This program's own absolute path, or "tendwell-sim" when it cannot be read.
std::string RunnerPath();

// What the runner finds outside itself: the folder that holds Data/ (the
// default world, and the working folder of the viewer its watch lines
// start) and that viewer.
struct RunnerFiles {
  std::string data;
  std::string viewer;
};
// An installed runner's own tree's. One in the build folder, beside its
// viewer: the source tree it was built from, and that viewer. A copy of a
// runner elsewhere (an experiment's stage holds one): the installed tree
// TENDWELL_HOME names, else the source and build trees it was built from.
RunnerFiles FindRunnerFiles();

// The default world's folder, Data/Scripts of FindRunnerFiles().data: the
// world a runner started outside a world folder runs, and the one a world
// opened by name can require.
std::string DefaultWorldDir();

// path made absolute against the working folder.
std::string AbsolutePath(const std::string& path);

// The command that opens the run of options in FindRunnerFiles()'s viewer,
// from the folder that holds Data/: the same script, seed, settings and
// placements, and every Update given options.dt, so that the viewer passes
// through the run's states. With realTime, no --dt: the viewer's own frame
// times (the checker's random ones cannot be given).
std::string WatchCommand(const SimOptions& options, bool realTime = false);

// The runner's own command that runs options again, from any folder: this
// runner, the world's absolute path, and every option that shapes the run
// (its kind, seconds, frame time, seed, settings, placements, stop metric,
// budget). Where rows or a trace go is left out: a summary stands for
// either summary. Every word is quoted for the shell where it needs it.
std::string ReplayCommand(const SimOptions& options);
