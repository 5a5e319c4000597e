#pragma once
// tendwell-sim's command line: what to run, for how long, and what to make of
// it.

#include <cstdint>
#include <string>
#include <vector>

#include "common/world_state.h"
#include "script/world_options.h"
#include "sim/call_watch.h"

enum class SimMode {
  kTrace,       // a CSV row every so many frames
  kSummary,     // a table at the end
  kSummaryCsv,  // the same table as one CSV row under its header
  kCheck,       // the contract checker: random placements and frame times
  kExplain,     // a line whenever the world's explain text changes
};

struct SimOptions {
  SimMode mode = SimMode::kTrace;
  std::string script;
  double seconds = 60.0;
  double dt = 1.0 / 60.0;
  long every = 30;
  std::vector<Placement> placements;  // in the order they are made
  std::vector<Setting> settings;
  std::vector<double> goals{kStateEating, kStateDrinking, kStateResting};
  std::uint64_t seed = 1;
  bool seedGiven = false;  // the world's math.random is seeded only then
  std::string traceFile;   // summary modes: the trace also goes here
  std::string stopWhen;    // a metric of the world's: the run ends once it is not 0
  bool explainPlans = false;  // --explain=plans: also the plans weighed at each decision
  double budget = call_watch::kDefaultBudgetSeconds;  // processor seconds one call into the world may take
  bool loadOnly = false;  // load the world, apply the options, run nothing
  bool help = false;
};

extern const char kSimUsage[];

// Fills options from the arguments. On a problem, writes it and the usage to
// standard error and returns 2; otherwise returns 0 (options.help set means
// the usage was asked for).
int ParseSimOptions(int argc, char** argv, SimOptions& options);

// Frames of a run: up to the last one that starts before options.seconds.
long FrameCount(const SimOptions& options);
