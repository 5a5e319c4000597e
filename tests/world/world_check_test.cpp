// The contract checker over many seeds and ten simulated minutes each, on the
// default world and every example world: random placements land on items in
// use, on the agent and on cells just emptied, so faults of the world's own
// bookkeeping (a list's size off by one, an entry removed twice) break the
// contract within minutes. Each world's seeds are split into groups, one test
// each, so that ctest runs them side by side.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/world_sim.h"

namespace {

struct SeedGroup {
  const char* world;  // under worlds/, or empty for the default world
  int firstSeed;
  int seeds;
};

void PrintTo(const SeedGroup& group, std::ostream* out) {
  *out << (group.world[0] == '\0' ? "the default world" : group.world) << ", seeds from " << group.firstSeed;
}

std::string Name(const testing::TestParamInfo<SeedGroup>& info) {
  std::string world = info.param.world[0] == '\0' ? "default" : info.param.world;
  world = world.substr(0, world.find('.'));
  return world + "_seeds_" + std::to_string(info.param.firstSeed) + "_to_" +
         std::to_string(info.param.firstSeed + info.param.seeds - 1);
}

class WorldCheck : public testing::TestWithParam<SeedGroup> {};

TEST_P(WorldCheck, PassesTheCheckerForTenMinutesOnEverySeed) {
  const SeedGroup& group = GetParam();
  for (int seed = group.firstSeed; seed < group.firstSeed + group.seeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::vector<std::string> arguments{"--check", "--seconds", "600", "--seed", std::to_string(seed)};
    if (group.world[0] != '\0') {
      arguments.insert(arguments.end(), {"--script", std::string(TENDWELL_SOURCE_DIR "/worlds/") + group.world});
    }
    const SimRun run = RunSim(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("check passed"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(", 0 warnings\n"), std::string::npos) << run.out;
  }
}

// A seed costs about half a second of processor time (the stress world a few
// seconds): thirty seeds of the default world, fewer of the others.
INSTANTIATE_TEST_SUITE_P(Seeds, WorldCheck,
                         testing::Values(SeedGroup{"", 1, 10}, SeedGroup{"", 11, 10}, SeedGroup{"", 21, 10},
                                         SeedGroup{"template.lua", 1, 10}, SeedGroup{"house.lua", 1, 10},
                                         SeedGroup{"maze.lua", 1, 10}, SeedGroup{"scarcity.lua", 1, 10},
                                         SeedGroup{"competing.lua", 1, 10}, SeedGroup{"stress.lua", 1, 4}),
                         Name);

}  // namespace
