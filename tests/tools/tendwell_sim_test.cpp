// tendwell-sim itself: its trace, its options, and how it reports a world
// script that fails or breaks the contract, with the real script host.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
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
  // Half a second in, the agent is at most half a second's walk from where
  // it starts (the trace rounds to four decimals).
  const TraceRow& first = run.rows.front();
  EXPECT_LE(std::hypot(first.x - kAgentStart.first, first.z - kAgentStart.second), 0.5 * 2.5 + 1e-3);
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
  constexpr char kLosesAnEntryAtFrame10[] =
      "frames = (frames or 0) + 1\n"
      "if frames == 10 then foodPos = { size = 2, { 1, 1 } } end";
  struct Case {
    const char* what;
    std::string script;
    bool writeScript;
    std::string expected;  // regular expression on standard error
    std::vector<std::string> arguments = {};
  };
  const Case cases[] = {
      {"missing script", "", false, "cannot (open|read).*AgentWorld\\.lua"},
      {"syntax error", "x = 1\ny = 2\nthis is not lua\n", true, "AgentWorld\\.lua:3:"},
      {"main chunk raises", "error('no world today')\n", true, "no world today"},
      {"Update raises", TinyWorld("error('update broke')"), true, "frame 1: Update failed: .*update broke"},
      {"Update missing", TinyWorld("") + "Update = nil\n", true, "the world defines no function Update$"},
      {"Update a table", TinyWorld("") + "Update = {}\n", true, "the world defines no function Update$"},
      {"placement missing", TinyWorld("") + "AddWall = nil\n", true,
       "the world defines no function AddWall \\(a --place needs it\\)", {"--place", "wall@3,3@0.5"}},
      {"placement raises", TinyWorld("") + "function AddFood() error('no room') end\n", true,
       "frame 31: AddFood failed: .*no room", {"--place", "food@3,3@0.5"}},
      {"pair not a table", TinyWorld("bedPos = 7"), true, "frame 1: bedPos is a number, not a pair table"},
      {"list entry missing", TinyWorld("foodPos = { size = 2, { 1, 1 } }"), true,
       "frame 1: foodPos\\[2\\] is nil, not a pair table \\(size is 2\\)"},
      // Entries are read on the first frame, each row's frame of a trace and
      // the last: a breach from frame 10 is found at frame 30 in a trace, at
      // the last frame (60) by a summary, which prints nothing of the lists.
      {"list entry lost later, trace", TinyWorld(kLosesAnEntryAtFrame10), true,
       "frame 30: foodPos\\[2\\] is nil, not a pair table \\(size is 2\\)$"},
      {"list entry lost later, summary", TinyWorld(kLosesAnEntryAtFrame10), true,
       "frame 60: foodPos\\[2\\] is nil, not a pair table \\(size is 2\\)$", {"--summary"}},
      {"list not a table", TinyWorld("wallPos = nil"), true, "wallPos is nil, not a list table"},
      {"a list of 2^31 entries that a metamethod answers",
       TinyWorld("wallPos = setmetatable({ size = 2^31 }, { __index = function() return { 4, 4 } end })"), true,
       "frame 1: wallPos.size is 2147483648, more than the 1000000 entries a list may have here$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppOptions options;
    options.program = "tendwell-sim";
    options.withImages = false;
    options.writeScript = c.writeScript;
    options.script = c.script;
    options.arguments = {"--seconds", "1"};
    options.arguments.insert(options.arguments.end(), c.arguments.begin(), c.arguments.end());
    const SimRun run = RunSimWith(options);
    EXPECT_EQ(run.exitCode, 1);
    const std::string& err = run.err;
    EXPECT_TRUE(std::regex_search(err.substr(0, err.find_last_not_of('\n') + 1), std::regex(c.expected))) << err;
    // A run that got to its frames can be watched in the viewer; one that
    // never loaded cannot.
    EXPECT_EQ(run.watch.find("watch: cd "), err.find(": frame ") != std::string::npos ? 0 : std::string::npos)
        << err << run.watch;
    EXPECT_EQ(run.replay.empty(), run.watch.empty()) << err << run.replay;
    EXPECT_EQ(run.out.find("1.0000"), std::string::npos) << "trace went on after the failure";
  }
}

TEST(WorldRunner, RejectsBadOptionsWithOneLineAndAPointerToTheHelp) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  const Case cases[] = {
      {{"--frobnicate", "1"}, "unknown option '--frobnicate'"},
      {{"--seconsd", "1"}, "unknown option '--seconsd' (did you mean --seconds?)"},
      {{"--budget", "0"}, "--budget needs a number of seconds above 0"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"word"}, "unknown option 'word'"},
      {{"word", "--seconds", "1"}, "unknown option 'word'"},
      {{"--dt"}, "--dt needs a value"},
      {{"--seconds", "0"}, "--seconds needs a number above 0"},
      {{"--seconds", "ten"}, "--seconds needs a number above 0"},
      {{"--dt", "-1"}, "--dt needs a number above 0"},
      {{"--every", "0"}, "--every needs a whole number"},
      {{"--every", "1.5"}, "--every needs a whole number"},
      {{"--place", "pizza@1,1"}, "bad placement"},
      {{"--place", "food@1"}, "bad placement"},
      {{"--place", "food@1,2@"}, "bad placement"},
      {{"--place", "food@1,2@99"}, "after the end of the run"},
      {{"--set", "speed"}, "--set needs NAME=VALUE"},
      {{"--set", "2fast=1"}, "--set needs NAME=VALUE"},
      {{"--set", "speed=fast"}, "--set needs NAME=VALUE"},
      {{"--check", "--summary"}, "give one"},
      {{"--check", "--every", "3"}, "--every does not go with --check"},
      {{"--check", "--place", "food@1,1"}, "--place does not go with --check"},
      {{"--check", "--seed", "-1"}, "--seed needs a whole number"},
      {{"--seed", " -5"}, "--seed needs a whole number from 1 to 4294967295"},
      {{"--seed", "+5"}, "--seed needs a whole number"},
      {{"--seed", "0"}, "--seed needs a whole number"},
      {{"--seed", "4294967296"}, "--seed needs a whole number"},
      {{"--seed", "18446744073709551611"}, "--seed needs a whole number"},
      {{"--summary", "--every", "3"}, "--every goes with the trace or --trace-file"},
      {{"--trace-file", "x.csv"}, "--trace-file does not go with the trace"},
      {{"--summary", "--goals", "5,x"}, "--goals needs numbers"},
      {{"--goals", "5"}, "--goals does not go with the trace"},
      {{"--check", "--seconds", "1e308"}, "--seconds for --check is at most 100000"},
      {{"--check", "--seconds", "100001"}, "--seconds for --check is at most 100000"},
      // Line breaks and other control characters stay on the one line, and
      // a huge value is cut short.
      {{"--seconds", "1\nx"}, "--seconds needs a number above 0: '1\\nx'"},
      {{"--set", "A\nB=1"}, "--set needs NAME=VALUE, a global's name and a decimal number: 'A\\nB=1'"},
      {{"--place", "food@1,1\n"}, "bad placement 'food@1,1\\n'"},
      {{"--seed", "\r7"}, "--seed needs a whole number from 1 to 4294967295: '\\r7'"},
      {{"--dt", "\x1b[2J"}, "--dt needs a number above 0: '\\x1B[2J'"},
      {{"x\ny"}, "unknown option 'x\\ny'"},
      {{"--every", std::string(100000, '9')}, "--every needs a whole number of at least 1: '999"},
      {{"--every", std::string(100000, '9')}, "\u2026 (100000 bytes)'"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& word : c.arguments) line += word + " ";
    SCOPED_TRACE(line);
    const SimRun run = RunSim(c.arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.rfind("tendwell-sim: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.substr(0, run.err.find('\n')).find(c.message), std::string::npos) << run.err;
    // The error and where the options are, not the whole usage.
    EXPECT_NE(run.err.find("\ntendwell-sim --help lists the options.\n"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    EXPECT_LT(run.err.size(), 500u);
    EXPECT_EQ(run.out, "");
  }
}

// Names the world is asked for, in messages of one line however they were
// typed: a line break, a name of 100 KB.
TEST(WorldRunner, NamesItCannotFindAreShownOnOneLine) {
  const std::string huge(100000, 'A');
  struct Case {
    std::vector<std::string> arguments;
    std::string message;  // the start of the one line
  };
  const Case cases[] = {
      {{"--summary", "--stop-when", "a\nb"}, "tendwell-sim: --stop-when a\\nb: the world publishes no metric a\\nb"},
      {{"--summary", "--stop-when", huge},
       "tendwell-sim: --stop-when " + huge.substr(0, 200) + "\u2026 (100000 bytes)"},
      {{"--set", huge + "=1"}, "tendwell-sim: --set " + huge.substr(0, 200) + "\u2026 (100000 bytes): "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.substr(0, 40));
    const SimRun run = RunSim(c.arguments, TinyWorld(""));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err.substr(0, 500);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err.substr(0, 500);
    EXPECT_LT(run.err.size(), 1000u);
  }
}

// A world that cannot be opened or read, at a path with a line break (or
// another control byte): one line naming it as every message shows a
// user's text.
TEST(WorldRunner, AWorldThatCannotBeOpenedIsNamedOnOneLine) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tendwell a\nb\x01 " + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const struct {
    std::string script;
    std::string message;
  } cases[] = {
      {"/nonexistent/a\nb.lua", "tendwell-sim: cannot open /nonexistent/a\\nb.lua: No such file or directory\n"},
      {"/nonexistent/a\rb\tc.lua", "tendwell-sim: cannot open /nonexistent/a\\rb\\tc.lua: No such file or directory\n"},
      {folder.string(), "tendwell-sim: cannot read " + std::filesystem::temp_directory_path().string() +
                            "/tendwell a\\nb\\x01 " + std::to_string(getpid()) + ": Is a directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    AppOptions options;
    options.writeScript = false;
    options.arguments = {"--summary", "--script", c.script};
    const SimRun run = RunSimWith(options);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, c.message);
  }
  std::filesystem::remove_all(folder);
}

// The command lines that the fuzzer keeps (tests/fuzz/corpus/sim_options, one
// NUL-ended word after another), each through the real runner on a small
// world: refused with the usage, or run to a trace with its last row.
TEST(WorldRunner, EveryKeptFuzzedCommandLineIsRefusedOrRunsToItsEnd) {
  namespace fs = std::filesystem;
  const fs::path corpus = fs::path(TENDWELL_SOURCE_DIR) / "tests/fuzz/corpus/sim_options";
  int inputs = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    const std::string bytes = ReadFile(entry.path());
    std::vector<std::string> arguments;
    std::string word;
    for (const char c : bytes) {
      if (c != '\0') {
        word += c;
        continue;
      }
      arguments.push_back(word);
      word.clear();
    }
    if (!word.empty()) arguments.push_back(word);
    SCOPED_TRACE(entry.path().filename().string());
    ++inputs;
    const SimRun run = RunSim(arguments, TinyWorld(""));
    if (run.exitCode == 2) {
      EXPECT_EQ(run.err.rfind("tendwell-sim: ", 0), 0u) << run.err;
      continue;
    }
    ASSERT_EQ(run.exitCode, 0) << run.err;
    if (run.out.rfind("t,", 0) == 0) {
      EXPECT_FALSE(run.rows.empty()) << run.out;
    }
  }
  EXPECT_GT(inputs, 0);
}

TEST(WorldRunner, SeedsTheWorldsRandomNumbersBeforeItLoads) {
  // One draw at load and one per frame, both shown in the trace.
  const std::string world = TinyWorld("hunger = math.random()", "thirst = math.random()\n");
  const auto trace = [&](const std::vector<std::string>& seed) {
    std::vector<std::string> arguments{"--seconds", "1", "--every", "1"};
    arguments.insert(arguments.end(), seed.begin(), seed.end());
    const SimRun run = RunSim(arguments, world);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.rows.size(), 60u) << run.out;
    return run.out;
  };
  const std::string seven = trace({"--seed", "7"});
  EXPECT_EQ(trace({"--seed", "7"}), seven);
  EXPECT_NE(trace({"--seed", "8"}), seven);
  EXPECT_NE(trace({"--seed", "2"}), trace({"--seed", "1"}));
  // What math.randomseed at the top of the script gives, as the usage says.
  const std::string seededInside = TinyWorld("hunger = math.random()", "math.randomseed(7)\nthirst = math.random()\n");
  const SimRun inside = RunSim({"--seconds", "1", "--every", "1"}, seededInside);
  EXPECT_EQ(inside.out, seven);
}

TEST(WorldRunner, WritesTheTraceBesideTheSummaryWhenAsked) {
  const std::string path = testing::TempDir() + "tendwell-trace-file-" + std::to_string(getpid()) + ".csv";
  const SimRun run =
      RunSim({"--summary-csv", "--seconds", "2", "--dt", "0.25", "--every", "3", "--trace-file", path},
             TinyWorld("hunger = 0.5"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NEAR(SummaryRow(run.out).at("hunger_mean"), 0.5, 1e-9) << run.out;
  std::vector<TraceRow> rows;
  ASSERT_TRUE(ParseTrace(ReadFile(path), rows)) << ReadFile(path);
  std::remove(path.c_str());
  ASSERT_EQ(rows.size(), 3u);  // frames 3, 6 and the last, 8
  EXPECT_DOUBLE_EQ(rows[0].t, 0.75);
  EXPECT_DOUBLE_EQ(rows[2].t, 2.0);

  const SimRun lost = RunSim({"--summary-csv", "--seconds", "1", "--trace-file", "/dev/full"}, TinyWorld(""));
  EXPECT_EQ(lost.exitCode, 1);
  EXPECT_NE(lost.err.find("cannot write the trace file /dev/full"), std::string::npos) << lost.err;
}

// A world that counts the food placed into playerState.
const std::string kCountsFood =
    TinyWorld("", "placed = 0\n") + "function AddFood(x, z) placed = placed + 1  playerState = placed end\n";

TEST(WorldRunner, MakesEveryAcceptedPlacementBeforeTheLastRow) {
  struct Case {
    std::vector<std::string> arguments;
    int placed;
  };
  const Case cases[] = {
      {{"--seconds", "1", "--place", "food@6,6@1"}, 1},
      {{"--seconds", "1", "--place", "food@6,6@0.99"}, 1},
      {{"--seconds", "1", "--dt", "0.3", "--place", "food@6,6@1", "--place", "food@7,7@0.95"}, 2},
      {{"--seconds", "1", "--dt", "0.25", "--place", "food@6,6@1", "--place", "food@6,6@0", "--place",
        "food@6,6@0.5"},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--every", "1000"});
    const SimRun run = RunSim(arguments, kCountsFood);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.rows.size(), 1u) << run.out;
    EXPECT_EQ(run.rows.back().playerState, c.placed);
  }
}

TEST(WorldRunner, EndsWithTheLastFrameThatStartsBeforeTheEndAndAlwaysPrintsIt) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<double> rowTimes;
  };
  const Case cases[] = {
      {{"--seconds", "1", "--dt", "0.3", "--every", "1"}, {0.3, 0.6, 0.9, 1.2}},
      {{"--seconds", "1", "--dt", "0.3", "--every", "3"}, {0.9, 1.2}},
      {{"--seconds", "1", "--dt", "0.3", "--every", "100"}, {1.2}},
      {{"--seconds", "1", "--dt", "0.25", "--every", "2"}, {0.5, 1.0}},
      {{"--seconds", "0.1", "--dt", "1"}, {1.0}},
      {{"--seconds", "1e-12", "--dt", "0.5"}, {0.5}},
      {{"--seconds", "60", "--dt", "1e300"}, {1e300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[1] + " dt " + c.arguments[3] + " every " +
                 (c.arguments.size() > 5 ? c.arguments[5] : "30"));
    const SimRun run = RunSim(c.arguments, TinyWorld(""));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.rows.size(), c.rowTimes.size()) << run.out;
    for (std::size_t i = 0; i < c.rowTimes.size(); ++i) {
      EXPECT_NEAR(run.rows[i].t, c.rowTimes[i], 1e-9 * std::max(1.0, c.rowTimes[i]));
    }
    // A huge time is written as a number, not as its three hundred digits.
    EXPECT_LT(run.out.size(), 80 * (run.rows.size() + 1)) << run.out;
  }
}

TEST(WorldRunner, AWorldThatHangsHasItsHeaderAndRowsWrittenAlready) {
  AppOptions options;
  options.program = "tendwell-sim";
  options.withImages = false;
  options.script = TinyWorld("now = now + dt  if now > 1.2 then while true do end end", "now = 0\n");
  options.arguments = {"--seconds", "10", "--every", "30"};
  AppRun app(options);
  // The rows at 0.5 and 1.0 s come at once; then the world never returns.
  ASSERT_TRUE(app.WaitForOutput("1.0000,", 120.0)) << app.Stdout();
  EXPECT_TRUE(app.Running());
  std::vector<TraceRow> rows;
  ASSERT_TRUE(ParseTrace(app.Stdout(), rows)) << app.Stdout();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_DOUBLE_EQ(rows[1].t, 1.0);
}

// The guide walks through the template by quoting it: every Lua block of
// that section stands in worlds/template.lua as printed, and every picture
// the guide shows is there.
TEST(WorldRunner, TheGuideQuotesTheTemplateAsItIsAndHasItsPictures) {
  const std::string guide = ReadFile(TENDWELL_SOURCE_DIR "/docs/world-scripts.md");
  const std::string templateWorld = ReadFile(TENDWELL_SOURCE_DIR "/worlds/template.lua");
  const std::size_t start = guide.find("## The template, walked through");
  ASSERT_NE(start, std::string::npos);
  const std::string section = guide.substr(start, guide.find("\n## ", start + 1) - start);
  int quoted = 0;
  const std::regex block("```lua\n([^`]*)```");
  for (auto it = std::sregex_iterator(section.begin(), section.end(), block); it != std::sregex_iterator(); ++it) {
    ++quoted;
    EXPECT_NE(templateWorld.find((*it)[1].str()), std::string::npos) << "not in the template:\n" << (*it)[1];
  }
  EXPECT_GE(quoted, 5);

  const std::regex picture("!\\[[^\\]]*\\]\\(([^)]+\\.png)\\)");
  int pictures = 0;
  for (auto it = std::sregex_iterator(guide.begin(), guide.end(), picture); it != std::sregex_iterator(); ++it) {
    ++pictures;
    EXPECT_GT(ReadFile(std::string(TENDWELL_SOURCE_DIR "/docs/") + (*it)[1].str()).size(), 1000u) << (*it)[1];
  }
  EXPECT_GE(pictures, 7) << "a picture of each example world and of the sweep";
}

}  // namespace
