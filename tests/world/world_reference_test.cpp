// The reference planner of tools/reference-world.lua: the default world with a
// deep search for its decisions. It must stay a world the runner accepts, and
// stay a planner: on the open floor it keeps the needs lower than the agent.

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

// The mean over every row of the mean urgency of the three needs.
double MeanUrgency(const std::vector<TraceRow>& rows) {
  double sum = 0.0;
  for (const TraceRow& row : rows) {
    for (double n : {row.hunger, row.thirst, row.tired}) sum += (0.25 * n + 0.75 * n * n * n) / 3.0;
  }
  return rows.empty() ? 0.0 : sum / static_cast<double>(rows.size());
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

// Over five minutes of the open floor the search keeps the mean urgency
// well under that of an agent that defers until a walk saves 0.035 urgency
// a second; a search that waited, or went for the wrong need, would not.
TEST(WorldReference, KeepsTheNeedsLowerThanADeferringAgentOnTheOpenFloor) {
  const SimRun agent = RunSim({"--seconds", "300", "--every", "1", "--set", "ACT_RATE=0.035"});
  const SimRun reference = RunSim(Reference("300", {"--seconds", "300", "--every", "1"}));
  ASSERT_EQ(agent.exitCode, 0) << agent.err;
  ASSERT_EQ(reference.exitCode, 0) << reference.err;
  ASSERT_FALSE(reference.rows.empty()) << reference.out;
  EXPECT_LT(MeanUrgency(reference.rows), 0.6 * MeanUrgency(agent.rows));
  for (const TraceRow& row : reference.rows) EXPECT_NE(row.playerState, 2.0) << "collapsed at " << row.t;
}

// Behind a wall across the floor, with the bed on the far side of it and
// the fridge and sink on the near side, the agent keeps within 10 % of the
// search's mean urgency. Judged against doing nothing with the whole rise
// of the needs, it went round the wall to the bed every half minute for the
// thirst that rose on its own walk, and was 17 % above.
TEST(WorldReference, TheAgentKeepsCloseToItBehindAWallLine) {
  std::vector<std::string> arguments{"--seconds", "600", "--every", "1"};
  for (int x = 3; x <= 20; ++x) arguments.insert(arguments.end(), {"--place", "wall@" + std::to_string(x) + ".5,6.5"});
  const SimRun agent = RunSim(arguments);
  const SimRun reference = RunSim(Reference("300", arguments));
  ASSERT_EQ(agent.exitCode, 0) << agent.err;
  ASSERT_EQ(reference.exitCode, 0) << reference.err;
  ASSERT_EQ(agent.rows.size(), reference.rows.size());
  EXPECT_LT(MeanUrgency(agent.rows), 1.1 * MeanUrgency(reference.rows));
}

}  // namespace
