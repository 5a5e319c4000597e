// What a world author gets wrong first, and what tendwell-sim tells them:
// near-miss names, Lua 5.0 habits, and a world's lib/ or the default world
// reached from a world in any folder, run from any folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "support/app_run.h"
#include "support/fixed_world.h"
#include "support/world_sim.h"

namespace fs = std::filesystem;

namespace {

TEST(WorldRunnerNames, NamesTheNearestGlobalOrFunctionTheWorldDoesDefine) {
  struct Case {
    const char* what;
    std::string script;
    std::vector<std::string> arguments;
    std::string expected;  // on standard error
  };
  const Case cases[] = {
      {"update for Update", FixedWorldScript() + "Update = nil\nfunction update(dt) end\n", {},
       "tendwell-sim: the world defines no function Update (did you mean update?)\n"},
      {"AddWal for AddWall", FixedWorldScript() + "AddWall = nil\nfunction AddWal(x, z) end\n", {"--check"},
       "tendwell-sim: the world defines no function AddWall (did you mean AddWal?) (the checker places all four "
       "kinds)\n"},
      {"nothing near", FixedWorldScript() + "Update = nil\n", {}, "tendwell-sim: the world defines no function Update\n"},
      {"bedpos for bedPos", FixedWorldScript() + "bedpos, bedPos = bedPos, nil\n", {},
       "tendwell-sim: frame 1: bedPos is nil, not a pair table; the world sets bedpos: did you mean bedPos?\n"},
      {"playerpos for playerPos in the checker", FixedWorldScript() + "playerpos, playerPos = playerPos, nil\n",
       {"--check"}, "^tendwell-sim: check failed at frame 1 .*: playerPos is nil, not a pair table; the world sets "
                    "playerpos: did you mean playerPos\\?\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SimRun run = RunSim(c.arguments, c.script);
    EXPECT_EQ(run.exitCode, 1);
    if (c.expected.front() == '^') {
      EXPECT_TRUE(std::regex_search(run.err, std::regex(c.expected))) << run.err;
    } else {
      EXPECT_EQ(run.err, c.expected);
    }
  }
}

TEST(WorldRunnerLua50, AcceptsTableSetnAndHintsAtAForLoopOverATable) {
  // table.setn is accepted and does nothing; the 5.0 spellings 5.1 kept work.
  const SimRun run = RunSim({"--seconds", "0.1"}, FixedWorldScript(0, 0, 0, 0, R"(
local t = { 4, 5, 6 }
table.setn(t, 2)
local words = 0
for w in string.gfind("a b c", "%a") do words = words + 1 end
playerState = table.getn(t) * 100 + math.mod(7, 4) * 10 + words
)"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_FALSE(run.rows.empty());
  EXPECT_EQ(run.rows.back().playerState, 333.0);

  const SimRun loop = RunSim({}, FixedWorldScript(0, 0, 0, 0, "stock = { 1, 2 }\nfunction Update(dt)\n"
                                                              "  for k, v in stock do end\nend\n"));
  EXPECT_EQ(loop.exitCode, 1);
  EXPECT_EQ(loop.err, "tendwell-sim: frame 1: Update failed: Data/Scripts/AgentWorld.lua:20: attempt to call a "
                      "table value (hint: Lua 5.0 let a for loop walk a table as 'for k, v in stock do'; Lua 5.1 "
                      "needs 'for k, v in pairs(stock) do')\n");
  // Another call of a table gets no such hint.
  const SimRun call = RunSim({}, FixedWorldScript(0, 0, 0, 0, "stock = {}\nfunction Update(dt) stock() end\n"));
  EXPECT_EQ(call.exitCode, 1);
  EXPECT_EQ(call.err.find("hint"), std::string::npos) << call.err;
}

TEST(WorldRunnerLibraries, FindsAWorldsLibAndTheDefaultWorldFromAnyFolder) {
  const fs::path folder = fs::path(testing::TempDir()) / ("tendwell libs " + std::to_string(getpid()));
  fs::create_directories(folder / "lib");
  std::ofstream(folder / "lib" / "start.lua") << "return { 4, 17 }\n";
  // A world that takes its agent's place from its lib/ through require.
  std::ofstream(folder / "own.lua") << FixedWorldScript(0, 0, 0, 0, "playerPos = require 'start'\n");
  // The guide's wrapper: the default world, started thirsty.
  std::ofstream(folder / "wrapper.lua") << "require 'AgentWorld'\nthirst = 0.9\n";

  int status = 0;
  const std::string quotedFolder = "'" + folder.string() + "'";
  const std::string own = RunCommand("cd / && " TENDWELL_BINARY_DIR "/tendwell-sim --seconds 1 --script " +
                                         quotedFolder + "/own.lua 2>&1",
                                     &status);
  ASSERT_EQ(status, 0) << own;
  std::vector<TraceRow> rows;
  ASSERT_TRUE(ParseTrace(own, rows)) << own;
  EXPECT_TRUE(At(rows.back(), {4, 17}));

  const std::string wrapped = RunCommand("cd / && " TENDWELL_BINARY_DIR "/tendwell-sim --seconds 1 --every 1 --script " +
                                             quotedFolder + "/wrapper.lua 2>&1",
                                         &status);
  ASSERT_EQ(status, 0) << wrapped;
  ASSERT_TRUE(ParseTrace(wrapped, rows)) << wrapped;
  EXPECT_NEAR(rows.front().thirst, 0.9, 0.01);
  // The default world's own start, a frame's walk at most away from it.
  EXPECT_NEAR(rows.front().x, kAgentStart.first, 0.2);
  EXPECT_NEAR(rows.front().z, kAgentStart.second, 0.2);
  fs::remove_all(folder);
}

}  // namespace
