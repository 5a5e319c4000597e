#pragma once
// How the viewer advances its world for each drawn frame: by default one
// Update with the frame's real time; with --speed and --dt, as many Updates
// of a fixed time as the options ask, so that a run of tendwell-sim with the
// same script, seed, settings, placements and dt passes through the same
// states. Placements are made between Updates, as the runner makes them.

#include <cstddef>
#include <optional>
#include <vector>

#include "script/world_options.h"

class ScriptHost;

struct WorldSteps {
  std::optional<double> fixedDt;
  double speed = 1.0;
  std::vector<Placement> placements;  // by time
  // "step N: t=T agent=X,Z walls=W" on standard error after each Update
  bool reportSteps = false;

  std::size_t next = 0;  // the next placement to make
  long steps = 0;        // Updates made
  double time = 0.0;     // simulated time at the start of the next Update
  double owed = 0.0;     // Updates the speed has asked for and not had
};

// Whether the process was asked to report every step (a test's reading of
// the agent's place, through the world rather than the pixels).
inline constexpr char kReportStepsVariable[] = "TENDWELL_REPORT_STEPS";

// Makes this frame's Updates, frameDt being the frame's real time, each
// preceded by the placements due.
void StepWorld(WorldSteps& steps, ScriptHost& host, double frameDt);
