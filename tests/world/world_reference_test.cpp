// The reference planner of tools/reference-world.lua: the default world with a
// deep search for its decisions. It must stay a world the runner accepts, and
// stay a planner: on the open floor it does better than a hand-written rival.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/world_sim.h"

namespace {

const std::string kReference = TENDWELL_SOURCE_DIR "/tools/reference-world.lua";

// The planner with the given horizon and options, its beam as it figures
// with, whatever its defaults become.
std::vector<std::string> Reference(const char* horizon, std::vector<std::string> arguments) {
  arguments.insert(arguments.end(), {"--script", kReference, "--set", "REFERENCE_BEAM=6", "--set", "REFERENCE_SLOT=1",
                                     "--set", std::string("REFERENCE_HORIZON=") + horizon});
  return arguments;
}

// The runner's fair measure of a run: discomfort above comfort plus the
// charge for walking.
double Fair(const std::vector<std::string>& arguments) {
  std::vector<std::string> withSummary = arguments;
  withSummary.push_back("--summary-csv");
  const SimRun run = RunSim(withSummary);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const auto row = SummaryRow(run.out);
  EXPECT_EQ(row.count("fair"), 1u) << run.out;
  return row.count("fair") ? row.at("fair") : 0.0;
}

// Random placements of items and walls, and items used up or taken away
// while it walks to them, all through the same searches. A short horizon
// keeps it cheap: with a hundred things placed, a search weighs many stops.
TEST(WorldReference, MeetsTheContractUnderRandomPlacements) {
  for (const char* seed : {"1", "2"}) {
    SCOPED_TRACE(std::string("seed ") + seed);
    const SimRun run = RunSim(Reference("40", {"--check", "--seconds", "30", "--seed", seed}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("check passed"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(", 0 warnings\n"), std::string::npos) << run.out;
  }
}

// Over five minutes of the open floor the search does better on the fair
// measure than the hand-written rival of tools/, and never collapses; a
// search that waited too long, or walked for nothing, would not.
TEST(WorldReference, BeatsTheHandWrittenRivalOnTheOpenFloor) {
  const std::vector<std::string> arguments{"--seconds", "300"};
  std::vector<std::string> rival = arguments;
  rival.insert(rival.end(), {"--script", TENDWELL_SOURCE_DIR "/tools/rival-world.lua"});
  EXPECT_LT(Fair(Reference("300", arguments)), Fair(rival));
  const SimRun reference = RunSim(Reference("300", {"--seconds", "300", "--every", "1"}));
  ASSERT_EQ(reference.exitCode, 0) << reference.err;
  ASSERT_FALSE(reference.rows.empty()) << reference.out;
  for (const TraceRow& row : reference.rows) EXPECT_NE(row.playerState, 2.0) << "collapsed at " << row.t;
}

// Behind a wall across the floor, with the bed on the far side of it and
// the fridge and sink on the near side, the agent keeps within 10 % of the
// search's fair measure over ten minutes.
TEST(WorldReference, TheAgentKeepsCloseToItBehindAWallLine) {
  std::vector<std::string> arguments{"--seconds", "600"};
  for (int x = 3; x <= 20; ++x) arguments.insert(arguments.end(), {"--place", "wall@" + std::to_string(x) + ".5,6.5"});
  EXPECT_LT(Fair(arguments), 1.1 * Fair(Reference("300", arguments)));
}

}  // namespace
