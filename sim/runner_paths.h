#pragma once
// Paths in the command lines the runner prints for a person to paste: ones
// that work from any folder.

#include <string>

// This program's own absolute path, or "tendwell-sim" when it cannot be read.
std::string RunnerPath();

// path made absolute against the working folder.
std::string AbsolutePath(const std::string& path);
