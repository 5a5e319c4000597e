// Numbers a world publishes about itself (a global table metrics) and the
// runs it ends (metrics under --stop-when, or done = true): columns in the
// trace and the summary, the rules held by the runner and the checker.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/fixed_world.h"
#include "support/world_sim.h"

namespace {

// A world counting its frames in metrics.count and, from frame 10 on,
// metrics.late; extra goes after Update.
std::string CountingWorld(const std::string& extra = "") {
  return FixedWorldScript(0.5, 0.5, 0.5, 0,
                          "metrics = { count = 0, late = 0 }\n"
                          "function Update(dt)\n"
                          "  metrics.count = metrics.count + 1\n"
                          "  if metrics.count >= 10 then metrics.late = 1 end\n"
                          "end\n" +
                              extra);
}

// The value of column name in a CSV of a header and one row.
std::string Column(const std::string& csv, const std::string& name) {
  // The header is the text before the first newline and the one row is everything after it.
  const std::size_t split = csv.find('\n');
  std::vector<std::string> names, values;
  for (auto [text, cells] : {std::pair{csv.substr(0, split), &names}, std::pair{csv.substr(split + 1), &values}}) {
    std::size_t from = 0;
    // Cells are cut at every comma or newline, with no regard for CSV quotes, which is enough for
    // numeric columns; a row's closing newline ends its last cell without adding an empty one.
    for (std::size_t comma; (comma = text.find_first_of(",\n", from)) != std::string::npos; from = comma + 1) {
      cells->push_back(text.substr(from, comma - from));
    }
    // This picks up a last cell that has no newline after it.
    if (from < text.size()) cells->push_back(text.substr(from));
  }
  // Names and values are paired by position; a name with no value beside it is never matched.
  for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) {
    if (names[i] == name) return values[i];
  }
  // The marker text lets a test check that a column is absent, as the stopped_at check below does.
  return "(no column " + name + ")";
}

TEST(WorldMetrics, EachHasAColumnInTheTraceAndTheSummary) {
  // One second in frames of 0.1 s is 10 frames; with --every 5 the trace has rows at frames 5 and
  // 10.
  const SimRun trace = RunSim({"--seconds", "1", "--dt", "0.1", "--every", "5"}, CountingWorld());
  ASSERT_EQ(trace.exitCode, 0) << trace.err;
  EXPECT_EQ(trace.out.substr(0, trace.out.find('\n')),
            "t,hunger,thirst,tired,playerState,playerX,playerZ,food,water,caffeine,walls,state,count,late");
  EXPECT_NE(trace.out.find(",,5,0\n"), std::string::npos) << trace.out;  // no state name, then the metrics
  // Frame 10 is where count reaches 10 and late turns to 1.
  EXPECT_NE(trace.out.find(",10,1\n"), std::string::npos) << trace.out;

  // After all 10 frames, count is 10 and late is 1.
  const SimRun summary = RunSim({"--seconds", "1", "--dt", "0.1", "--summary-csv"}, CountingWorld());
  ASSERT_EQ(summary.exitCode, 0) << summary.err;
  EXPECT_EQ(Column(summary.out, "count"), "10");
  EXPECT_EQ(Column(summary.out, "late"), "1");
  // With neither --stop-when nor done, nothing can stop the run early, so there is no stopped_at
  // column.
  EXPECT_EQ(Column(summary.out, "stopped_at"), "(no column stopped_at)");
}

TEST(WorldMetrics, AStopOnAMetricOrDoneEndsTheRunAndSaysWhen) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string script;
    const char* stoppedAt;
  };
  // The late case: late turns 1 at frame 10, so t is 1. In the second case nothing sets late, so
  // the run lasts all 5 s. In the third, the wrapped Update sets done at count 4, so t is 0.4.
  const Case cases[] = {
      {"a metric", {"--stop-when", "late"}, CountingWorld(), "1"},
      {"a metric that never rises", {"--stop-when", "late"}, FixedWorldScript(0, 0, 0, 0, "metrics = { late = 0 }\n"),
       "5"},
      {"done", {}, CountingWorld("local update = Update\nfunction Update(dt) update(dt) done = metrics.count == 4 end\n"),
       "0.4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case runs 5 s at 0.1 s a frame; only its own arguments are added.
    std::vector<std::string> arguments{"--seconds", "5", "--dt", "0.1", "--summary-csv"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const SimRun run = RunSim(arguments, c.script);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Column(run.out, "stopped_at"), c.stoppedAt) << run.out;
    // A stopped run's seconds equals the time at which it stopped.
    EXPECT_EQ(Column(run.out, "seconds"), c.stoppedAt) << run.out;
  }
  // A stopped trace ends with the stopping frame's row.
  const SimRun trace = RunSim({"--seconds", "5", "--dt", "0.1", "--every", "100", "--stop-when", "late"}, CountingWorld());
  ASSERT_EQ(trace.exitCode, 0) << trace.err;
  // Frame 10 is no multiple of 100, yet its row is written because the run stopped there: one
  // header line and one row.
  EXPECT_EQ(std::count(trace.out.begin(), trace.out.end(), '\n'), 2) << trace.out;
  EXPECT_NE(trace.out.find("\n1.0000,"), std::string::npos) << trace.out;
}

TEST(WorldMetrics, ABrokenRuleIsNamedByTheRunnerAndTheChecker) {
  struct Case {
    const char* what;
    std::string extra;
    std::string message;
  };
  const Case cases[] = {
      {"not a table", "metrics = 3\n", "metrics is a number, not a table of named numbers"},
      {"a text", "metrics = { eaten = 'three' }\n", "metrics.eaten is a string, not a number"},
      {"NaN", "metrics = { eaten = 0 }\nfunction Update() metrics.eaten = 0 / 0 end\n",
       "metrics.eaten is NaN, not a finite number"},
      {"a key that is no name", "metrics = { ['two words'] = 1 }\n", "metrics['two words'] is not a name"},
      {"a number key", "metrics = { 4 }\n", "metrics has a number key"},
      {"a name that comes later", "metrics = {}\nfunction Update() metrics.eaten = 1 end\n",
       "metrics are eaten, where the world had none once it loaded"},
      {"a summary column", "metrics = { hunger_mean = 1 }\n", "metrics.hunger_mean has the name of one of the runner's own"},
      {"a trace column", "metrics = { walls = 1 }\n", "metrics.walls has the name of one of the runner's own"},
  };
  // Each case breaks one rule about metrics, and both the summary and the checker must exit 1 and
  // print the same message.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string script = FixedWorldScript(0.5, 0.5, 0.5, 0, c.extra);
    for (const char* mode : {"--summary", "--check"}) {
      SCOPED_TRACE(mode);
      const SimRun run = RunSim({mode, "--seconds", "2"}, script);
      EXPECT_EQ(run.exitCode, 1) << run.err;
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
  }
}

TEST(WorldMetrics, AStopOnAMetricTheWorldLacksIsAnOptionError) {
  const SimRun run = RunSim({"--summary", "--stop-when", "lat"}, CountingWorld());
  // Exit code 2 marks an option error, apart from the 1 of a run that failed; the near name late
  // is offered.
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("--stop-when lat: the world publishes no metric lat (did you mean late?)"), std::string::npos)
      << run.err;
}

}  // namespace
