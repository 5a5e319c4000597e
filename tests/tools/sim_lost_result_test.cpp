// tendwell-sim never ends a run whose result was lost or never reached with
// exit code 0: output that cannot be written, and a world that ends the
// process itself, each fail the run with one line saying why. Real runner,
// real script host, real /dev/full.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/app_run.h"
#include "support/fixed_world.h"
#include "support/script_file.h"
#include "support/world_sim.h"

namespace fs = std::filesystem;

namespace {

// Whether the process has a file of folder open that has grown past size
// bytes: the trace being written, named or not.
bool WritesInto(pid_t pid, const fs::path& folder, std::uintmax_t size) {
  std::error_code error;
  const fs::path descriptors = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : fs::directory_iterator(descriptors, error)) {
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (error || target.string().rfind(folder.string() + "/", 0) != 0) continue;
    if (fs::file_size(entry.path(), error) > size && !error) return true;
  }
  return false;
}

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
       "function Hook() if frames == 2 then playerPos = setmetatable({}, { __index = function() os.exit(0) end }) end "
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

// The trace file takes its name at the run's end, or where the world failed
// (the rows up to there are what a replay is for); a file grown past its
// limit or a signal leave the file that was there before and nothing beside
// it, and say in one line which file and why, with an exit code other than
// 0. A device is written in place, and a full one says so.
TEST(WorldRunnerLostResult, ATraceFileIsWholeOrNotThere) {
  const fs::path folder = fs::path(testing::TempDir()) / ("tendwell trace file " + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string path = (folder / "trace.csv").string();
  const auto leftAlone = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names == std::vector<std::string>{"trace.csv"} && ReadFile(path) == "old\n";
  };
  const std::vector<std::string> traced = {"--summary-csv", "--every", "1", "--trace-file", path};
  const auto traceRun = [&](const std::string& script, std::vector<std::string> arguments, std::size_t fileSizeLimit) {
    std::ofstream(path) << "old\n";
    AppOptions options;
    options.script = script;
    options.arguments = std::move(arguments);
    options.arguments.insert(options.arguments.end(), traced.begin(), traced.end());
    options.fileSizeLimit = fileSizeLimit;
    return RunSimWith(options);
  };

  // The world fails at frame 3, past its budget at frame 3, or ends the
  // process there: the trace holds frames 1 and 2.
  struct Failure {
    const char* what;
    std::string update;
    std::string err;  // the start of standard error
  };
  const Failure failures[] = {
      {"an error", "error('boom', 0)", "tendwell-sim: frame 3: Update failed: boom\n"},
      {"a hang", "while true do end", "tendwell-sim: frame 3 (t=0.2000 s, dt=0.1 s): Update ran past its budget"},
      {"os.exit(0)", "os.exit(0)", "tendwell-sim: the world ended the process (exit code 0) in Update at frame 3"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.what);
    const SimRun failed = traceRun(FixedWorldScript(0, 0, 0, 0, "n = 0\nfunction Update() n = n + 1 if n == 3 then " +
                                                           f.update + " end end\n"),
                              {"--seconds", "1", "--dt", "0.1", "--budget", "0.5"}, 0);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.err.rfind(f.err, 0), 0u) << failed.err;
    EXPECT_EQ(failed.out, "");
    std::vector<TraceRow> rows;
    EXPECT_TRUE(ParseTrace(ReadFile(path), rows)) << ReadFile(path);
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  }

  // A file past its size limit: the run ends at once, and the file is as it
  // was.
  {
    const SimRun tooLarge = traceRun(FixedWorldScript(), {"--seconds", "60"}, 4096);
    EXPECT_EQ(tooLarge.exitCode, 1);
    EXPECT_EQ(tooLarge.err, "tendwell-sim: cannot write the trace file " + path + ": File too large\n");
    EXPECT_EQ(tooLarge.out, "");
    EXPECT_TRUE(leftAlone());
  }

  // SIGTERM, and SIGKILL, which no program can answer, in the middle of a
  // long run: nothing of the run's is left beside the file.
  for (const int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGKILL");
    std::ofstream(path) << "old\n";
    AppOptions options;
    options.script = FixedWorldScript();
    options.arguments = {"--seconds", "100000", "--dt", "0.1"};
    options.arguments.insert(options.arguments.end(), traced.begin(), traced.end());
    options.program = "tendwell-sim";
    options.withImages = false;
    AppRun app(options);
    ASSERT_TRUE(app.WaitUntil(60.0, [&] { return WritesInto(app.Pid(), folder, 100000); })) << app.Stderr();
    kill(app.Pid(), signal);
    const auto code = app.WaitExit(20.0);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 128 + signal);
    if (signal == SIGTERM) {
      EXPECT_TRUE(std::regex_search(app.Stderr(), std::regex("^tendwell-sim: stopped by SIGTERM at frame [0-9]+")))
          << app.Stderr();
    }
    EXPECT_EQ(app.Stdout(), "");
    EXPECT_TRUE(leftAlone());
  }

  // Places that cannot be written: each said in one line, before the run.
  struct Unwritable {
    std::string path;
    std::string err;
  };
  const Unwritable unwritable[] = {
      {"/dev/full", "tendwell-sim: cannot write the trace file /dev/full: No space left on device\n"},
      {folder.string(), "tendwell-sim: cannot write the trace file " + folder.string() + ": Is a directory\n"},
      {"/nonexistent/a\nb",
       "tendwell-sim: cannot write the trace file /nonexistent/a\\nb: No such file or directory\n"},
  };
  for (const Unwritable& u : unwritable) {
    SCOPED_TRACE(u.path);
    const SimRun run = RunSim({"--summary-csv", "--seconds", "1", "--trace-file", u.path}, FixedWorldScript());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, u.err);
    EXPECT_EQ(run.out, "");
  }

  // A run that ends well replaces the file whole, through a link to it, and
  // keeps its permissions.
  std::ofstream(path) << "old\n";
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("trace.csv", folder / "link.csv");
  const SimRun run = RunSim({"--summary-csv", "--seconds", "1", "--every", "6", "--trace-file",
                             (folder / "link.csv").string()},
                            FixedWorldScript());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(folder / "link.csv"));
  std::vector<TraceRow> rows;
  EXPECT_TRUE(ParseTrace(ReadFile(path), rows)) << ReadFile(path);
  EXPECT_EQ(rows.size(), 10u);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
  fs::remove_all(folder);
}

}  // namespace
