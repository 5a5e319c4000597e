#pragma once
// The viewer's command line: which world to open and how to run it. With none
// of these options the viewer opens Data/Scripts/AgentWorld.lua as it always
// has; GLUT's own options (-display NAME, ...) pass through untouched.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "script/world_options.h"

struct ViewerOptions {
  std::string script;              // the world; the default world when empty
  std::vector<Setting> settings;   // set after the load, before the first Update
  std::vector<Placement> placements;  // by time, made before the Update of their step
  std::optional<std::uint64_t> seed;
  std::optional<double> dt;        // every Update gets this, not the frame's real time
  double speed = 1.0;              // Updates per drawn frame, on average
  bool help = false;

  // Whether any world option was given: only then does the world run under
  // the prelude, as the runner runs it.
  bool WorldOptionsGiven() const;
};

extern const char kViewerUsage[];

// Fills options from the arguments, the program's name first. The problem
// comes back as one line.
std::optional<std::string> ParseViewerOptions(const std::vector<std::string>& arguments, ViewerOptions& options);
