// tendwell-sim itself: its trace, its options, and how it reports a world
// script that fails or breaks the contract, with the real script host.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/app_run.h"
#include "support/world_sim.h"

namespace {

// A contract-conforming world whose Update runs `update` (dt is in scope).
std::string TinyWorld(const std::string& update, const std::string& before = "") {
  return FixedWorldScript(0, 0, 0, 0, before + "function Update(dt, zero)\n" + update + "\nend\n");
}

TEST(WorldRunner, SameRunTwiceGivesTheSameTrace) {
  const std::vector<std::string> arguments{
      "--seconds", "90", "--every", "1", "--place", "food@12.5,14.5@5", "--place", "wall@10.5,12.5@8",
      "--place", "water@4.5,8.5@20", "--place", "caffeine@6.5,10.5@30", "--place", "wall@10.5,12.5@60"};
  const SimRun first = RunSim(arguments);
  const SimRun second = RunSim(arguments);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  ASSERT_EQ(second.exitCode, 0) << second.err;
  ASSERT_EQ(first.rows.size(), 5400u);
  EXPECT_TRUE(first.out == second.out) << "the traces differ";
  // A different placement does change the run.
  std::vector<std::string> changed = arguments;
  changed[5] = "food@12.5,14.5@6";
  EXPECT_NE(RunSim(changed).out, first.out);
}

TEST(WorldRunner, PrintsTheTraceWithItsDefaults) {
  const SimRun run = RunSim({});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(run.rows.size(), 120u) << run.out;  // 60 s of 1/60 s frames, every 30th
  EXPECT_DOUBLE_EQ(run.rows.front().t, 0.5);
  EXPECT_DOUBLE_EQ(run.rows.back().t, 60.0);
  EXPECT_TRUE(At(run.rows.front(), kAgentStart));
}

TEST(WorldRunner, PlacesAtTheGivenTimeBeforeThatFramesUpdate) {
  // The script records the time of each placement and of each Update.
  const std::string script = TinyWorld("now = now + dt  playerState = placedAt or -1",
                                       "now = 0\n") +
                             "function AddWall(x, z) placedAt = now  wallPos = { size = 1, { x, z } } end\n";
  const SimRun run = RunSim({"--seconds", "2", "--dt", "0.25", "--every", "1", "--place", "wall@4.25,7.75@1"}, script);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(run.rows.size(), 8u) << run.out;
  for (const TraceRow& r : run.rows) {
    EXPECT_EQ(r.walls, r.t > 1.0 ? 1 : 0) << r.t;
    EXPECT_EQ(r.playerState, r.t > 1.0 ? 1.0 : -1.0) << r.t;
  }
}

TEST(WorldRunner, KeepsTheScriptsPrintingOffTheTrace) {
  const SimRun run = RunSim({"--seconds", "0.1", "--every", "1"}, TinyWorld("print('hello from the world')"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.rows.size(), 6u) << run.out;
  EXPECT_NE(run.err.find("hello from the world"), std::string::npos);
}

TEST(WorldRunner, ReportsFailingAndContractBreakingScriptsOnStandardErrorWithAFailingExit) {
  struct Case {
    const char* what;
    std::string script;
    bool writeScript;
    std::string expected;  // regular expression on standard error
  };
  const Case cases[] = {
      {"missing script", "", false, "cannot (open|read).*AgentWorld\\.lua"},
      {"syntax error", "x = 1\ny = 2\nthis is not lua\n", true, "AgentWorld\\.lua:3:"},
      {"main chunk raises", "error('no world today')\n", true, "no world today"},
      {"Update raises", TinyWorld("error('update broke')"), true, "update broke"},
      {"Update missing", TinyWorld("") + "Update = nil\n", true, "attempt to call"},
      {"pair not a table", TinyWorld("bedPos = 7"), true, "bedPos"},
      {"list entry missing", TinyWorld("foodPos = { size = 2, { 1, 1 } }"), true, "foodPos\\[2\\]"},
      {"list not a table", TinyWorld("wallPos = nil"), true, "wallPos"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppOptions options;
    options.program = "tendwell-sim";
    options.withImages = false;
    options.writeScript = c.writeScript;
    options.script = c.script;
    options.arguments = {"--seconds", "1"};
    AppRun app(options);
    const auto code = app.WaitExit(30.0);
    ASSERT_TRUE(code);
    EXPECT_NE(*code, 0);
    EXPECT_TRUE(std::regex_search(app.Stderr(), std::regex(c.expected))) << app.Stderr();
    EXPECT_EQ(app.Stdout().find("1.0000"), std::string::npos) << "trace went on after the failure";
  }
}

TEST(WorldRunner, RejectsBadOptionsWithUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {"--frobnicate", "1"}, {"--seconds", "0"},          {"--seconds", "ten"},
      {"--dt", "-1"},        {"--every", "0"},            {"--every", "1.5"},
      {"--place", "pizza@1,1"}, {"--place", "food@1"},    {"--place", "food@1,2@"},
      {"--place", "food@1,2@99"}, {"--dt"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(arguments.front() + " " + (arguments.size() > 1 ? arguments[1] : ""));
    const SimRun run = RunSim(arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("usage: tendwell-sim"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

// The minimal world in docs/world-scripts.md must run as printed.
TEST(WorldRunner, TheDocumentedMinimalWorldRuns) {
  const std::string doc = ReadFile(TENDWELL_SOURCE_DIR "/docs/world-scripts.md");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(doc, match, std::regex("```lua\n([^`]*)```"))) << "no lua block in the doc";
  const SimRun run = RunSim({"--seconds", "10", "--every", "60", "--place", "food@4.5,7.5"}, match[1].str());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(run.rows.size(), 10u) << run.out;
  EXPECT_EQ(run.rows.front().food, 1);
  EXPECT_GT(run.rows.back().hunger, run.rows.front().hunger) << "the minimal world's hunger should rise";
}

}  // namespace
