// A world that never returns: tendwell-sim ends it after its budget of
// processor time, or at SIGINT or SIGTERM, with one line naming the frame,
// the simulated time and the world's line, and keeps every row it wrote.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "support/app_run.h"
#include "support/fixed_world.h"
#include "support/world_sim.h"

namespace {

// After FixedWorldScript's 17 lines, an Update that loops for ever once `now`
// passes 0.51 s, in frame 31; the loop is on line 21.
const std::string kHangsInUpdate = FixedWorldScript(0, 0, 0, 0,
                                                    "now = 0\n"
                                                    "function Update(dt)\n"
                                                    "  now = now + dt  playerState = now\n"
                                                    "  while now > 0.51 do end\n"
                                                    "end\n");

TEST(WorldRunnerHangs, EndsACallPastItsBudgetNamingFrameTimeAndLine) {
  struct Case {
    const char* what;
    std::string script;
    std::vector<std::string> arguments;
    std::string expected;  // regular expression on standard error
  };
  const Case cases[] = {
      {"Update", kHangsInUpdate, {"--every", "1", "--budget", "0.2"},
       "^tendwell-sim: frame 31 \\(t=0\\.5000 s, dt=0\\.0166667 s\\): Update ran past its budget of 0\\.2 s of "
       "processor time at Data/Scripts/AgentWorld\\.lua:21 "},
      {"the load", FixedWorldScript() + "local n = 0\nwhile true do\n  n = n + 1\nend\n", {"--budget", "0.2"},
       "^tendwell-sim: loading the world: the world's main chunk ran past its budget of 0\\.2 s of processor time "
       "at Data/Scripts/AgentWorld\\.lua:(19|20|21) "},
      {"a placement", FixedWorldScript() + "function AddWall(x, z)\n  repeat until string.rep('x', 10) == ''\nend\n",
       {"--budget", "0.2", "--place", "wall@3,4@0.25"},
       "^tendwell-sim: frame 16 \\(t=0\\.2500 s, dt=0\\.0166667 s\\): AddWall ran past its budget .* at "
       "Data/Scripts/AgentWorld\\.lua:19 "},
      {"the checker", kHangsInUpdate, {"--check", "--budget", "0.2"},
       "^tendwell-sim: frame [0-9]+ \\(t=[0-9.]+ s, dt=[0-9.e-]+ s\\): Update ran past its budget .* at "
       "Data/Scripts/AgentWorld\\.lua:21 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SimRun run = RunSim(c.arguments, c.script);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(std::regex_search(run.err, std::regex(c.expected))) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  // The rows before the hang are all there.
  const SimRun run = RunSim({"--every", "1", "--budget", "0.2"}, kHangsInUpdate);
  ASSERT_EQ(run.rows.size(), 30u) << run.out;
  EXPECT_DOUBLE_EQ(run.rows.back().t, 0.5);
}

// Every signal that would end the runner and that it can catch, a closed
// terminal's SIGHUP among them, stops the run the same way.
TEST(WorldRunnerHangs, StoppingSignalsStopARunSayingWhereAndKeepTheRows) {
  const struct {
    int signal;
    std::string name;
  } signals[] = {{SIGINT, "SIGINT"},   {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"},
                 {SIGUSR1, "SIGUSR1"}, {SIGALRM, "SIGALRM"}, {SIGRTMIN + 2, "SIGRTMIN\\+2"}};
  for (const auto& [signal, name] : signals) {
    SCOPED_TRACE(name);
    AppOptions options;
    options.program = "tendwell-sim";
    options.script = kHangsInUpdate;
    options.withImages = false;
    options.arguments = {"--every", "1"};
    AppRun app(options);
    // Stopped once it is well inside the loop: it has spent processor time
    // there, whatever the machine's load.
    ASSERT_TRUE(app.WaitUntil(60.0, [&] { return app.ProcessorSeconds() >= 0.3; }));
    kill(app.Pid(), signal);
    const auto code = app.WaitExit(20.0);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 128 + signal);  // ended by the signal, as a shell expects
    EXPECT_TRUE(std::regex_match(app.Stderr(), std::regex("tendwell-sim: stopped by " + name +
                                                          " at frame 31 \\(t=0\\.5000 s, dt=0\\.0166667 s\\), in "
                                                          "Update at Data/Scripts/AgentWorld\\.lua:21\n")))
        << app.Stderr();
    std::vector<TraceRow> rows;
    ASSERT_TRUE(ParseTrace(app.Stdout(), rows)) << app.Stdout();
    EXPECT_EQ(rows.size(), 30u);
  }
}

// One call of a library function that backtracks for minutes runs no
// instruction of the world's, so the hook never looks: the budget and a
// signal reach it all the same.
TEST(WorldRunnerHangs, OneLongLibraryCallIsStoppedByItsBudgetAndBySignals) {
  const std::string script =
      FixedWorldScript(0, 0, 0, 0, "function Update() string.find(string.rep('a', 20000), '.-.-.-b') end\n");
  const SimRun run = RunSim({"--budget", "0.5", "--summary"}, script);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("frame 1: Update ran past its budget of 0.5 s of processor time inside one call of a "
                         "library function"),
            std::string::npos)
      << run.err;
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
    AppOptions options;
    options.program = "tendwell-sim";
    options.script = script;
    options.withImages = false;
    options.arguments = {"--budget", "1000", "--summary"};
    AppRun app(options);
    ASSERT_TRUE(app.WaitUntil(60.0, [&] { return app.ProcessorSeconds() >= 0.3; }));
    kill(app.Pid(), signal);
    // Two ticks of the timer: two seconds of processor time, however slow.
    const auto code = app.WaitExit(20.0);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 128 + signal);
    EXPECT_NE(app.Stderr().find("inside one long call of a library function"), std::string::npos) << app.Stderr();
  }
}

}  // namespace
