// tendwell-sim never ends a run whose result was lost or never reached with
// exit code 0: output that cannot be written, and a world that ends the
// process itself, each fail the run with one line saying why. Real runner,
// real script host, real /dev/full.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/app_run.h"
#include "support/fixed_world.h"
#include "support/script_file.h"
#include "support/world_sim.h"

namespace {

bool OneLine(const std::string& text) {
  return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

TEST(WorldRunnerLostResult, OutputThatCannotBeWrittenFailsEveryModeWithOneLine) {
  const std::vector<std::vector<std::string>> modes = {
      {"--seconds", "2"},
      {"--seconds", "2", "--summary"},
      {"--seconds", "2", "--summary-csv"},
      {"--seconds", "5", "--check"},
      {"--help"},
  };
  for (const auto& arguments : modes) {
    SCOPED_TRACE(arguments.back());
    AppOptions options;
    options.script = FixedWorldScript();
    options.arguments = arguments;
    options.stdoutPath = "/dev/full";
    const SimRun run = RunSimWith(options);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(OneLine(run.err)) << run.err;
    EXPECT_EQ(run.err, "tendwell-sim: cannot write the results to standard output: No space left on device\n");
  }
}

TEST(WorldRunnerLostResult, AWorldThatEndsTheProcessItselfFailsTheRunAndSaysWhere) {
  // Update counts its frames; the hook runs where each case puts it.
  const std::string counting = "frames = 0\nfunction Update() frames = frames + 1  Hook('Update') end\n";
  struct Case {
    const char* what;
    std::string lua;
    std::vector<std::string> arguments;
    const char* where;  // regular expression
  };
  const Case cases[] = {
      {"os.exit(0) in the third Update",
       "function Hook(from) if from == 'Update' and frames == 3 then os.exit(0) end end", {},
       "\\(exit code 0\\) in Update at frame 3,"},
      {"os.exit(3) in the third Update",
       "function Hook(from) if from == 'Update' and frames == 3 then os.exit(3) end end", {},
       "\\(exit code 3\\) in Update at frame 3,"},
      {"os.exit(0) in a placement",
       "function Hook() end\nfunction AddFood() os.exit(0) end", {"--place", "food@4,4@0.5"},
       "\\(exit code 0\\) in AddFood at frame 31,"},
      {"os.exit(0) in a metamethod the reads run",
       "function Hook() if frames == 2 then bedPos = setmetatable({}, { __index = function() os.exit(0) end }) end "
       "end",
       {}, "\\(exit code 0\\) while its globals were read after frame 2's Update,"},
      {"os.exit(0) while loading", "function Hook() end\nos.exit(0)", {},
       "\\(exit code 0\\) while its script loaded,"},
  };
  // The checker's first frame alone may last 3 s.
  const std::vector<std::string> modes[] = {
      {"--seconds", "1"}, {"--seconds", "1", "--summary-csv"}, {"--seconds", "20", "--check"}};
  for (const Case& c : cases) {
    for (const auto& mode : modes) {
      const bool check = mode.back() == "--check";
      // The checker places all four kinds at random times.
      if (check && std::string(c.what).find("placement") != std::string::npos) continue;
      SCOPED_TRACE(std::string(c.what) + " " + mode.back());
      AppOptions options;
      options.script = FixedWorldScript(0.25, 0.5, 0.75, 0, counting + c.lua + "\n");
      options.arguments = c.arguments;
      options.arguments.insert(options.arguments.end(), mode.begin(), mode.end());
      const SimRun run = RunSimWith(options);
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_TRUE(OneLine(run.err)) << run.err;
      EXPECT_TRUE(std::regex_search(run.err, std::regex("^tendwell-sim: the world ended the process "
                                                        + std::string(c.where) + " before the run's end\n$")))
          << run.err;
      EXPECT_EQ(run.out.find("check passed"), std::string::npos);
    }
  }
  // The checker's placements: any of the four.
  AppOptions options;
  options.script = FixedWorldScript(0.25, 0.5, 0.75, 0,
                                    counting + "function Hook() end\nfunction AddFood() os.exit(0) end\n"
                                               "AddWater, AddCaffeine, AddWall = AddFood, AddFood, AddFood\n");
  options.arguments = {"--check", "--seconds", "20"};
  const SimRun run = RunSimWith(options);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(std::regex_search(run.err, std::regex("^tendwell-sim: the world ended the process \\(exit code 0\\) "
                                                    "in Add(Food|Water|Caffeine|Wall) at frame [0-9]+,")))
      << run.err;
}

// Standard error closed by the caller: the script's printing must not take
// its number and land in the trace. Standard output closed: nothing could be
// written, which is a failure.
TEST(WorldRunnerLostResult, ClosedStandardStreamsNeitherMixNorLoseTheResults) {
  const ScriptFile world(FixedWorldScript(0.25, 0.5, 0.75, 0, "function Update() print('noise') end\n"));
  const std::string run = "'" TENDWELL_BINARY_DIR "/tendwell-sim' --seconds 0.1 --every 1 --script '" +
                          std::string(world.Path()) + "'";
  int status = -1;
  const std::string trace = RunCommand(run + " 2>&-", &status);
  EXPECT_EQ(status, 0);
  std::vector<TraceRow> rows;
  EXPECT_TRUE(ParseTrace(trace, rows)) << trace;
  EXPECT_EQ(rows.size(), 6u);

  const std::string err = RunCommand(run + " 2>&1 >&-", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, "tendwell-sim: standard output is closed: the results would be lost\n");
}

// A list of nearly a million entries, which a metamethod answers with one
// small table: the interpreter needs little, the runner's copy of the list
// far more than the limit leaves it.
TEST(WorldRunnerLostResult, RunningOutOfMemoryFailsTheRunWithOneLine) {
  const std::string script = FixedWorldScript(
      0.25, 0.5, 0.75, 0,
      "local p = { 4, 4 }\n"
      "function Update() wallPos = setmetatable({ size = 999999 }, { __index = function() return p end }) end\n");
  for (const char* mode : {"--summary", "--check"}) {
    SCOPED_TRACE(mode);
    AppOptions options;
    options.script = script;
    options.arguments = {mode, "--seconds", "5"};
    options.addressSpaceLimit = std::size_t{20} << 20;
    const SimRun run = RunSimWith(options);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "tendwell-sim: out of memory\n");
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
