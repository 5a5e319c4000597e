// tools/experiment.sh through the real runner and the real GNU parallel: an
// experiment cut short and run again, the same runs spread over stand-in
// machines, failed runs, experiment files it refuses, and names that must
// never run a command; tools/sweep.sh under the same names.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/app_run.h"
#include "support/fixed_world.h"

namespace fs = std::filesystem;

namespace {


void Write(const fs::path& path, const std::string& text) { WriteFile(path.string(), text); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A world that draws from math.random at load and in every Update, through a
// file in its lib/ (so a machine without lib/ cannot run it). LEVEL scales
// hunger; BURN spends processor time in every frame; FAIL_AT makes Update
// fail when LEVEL equals it.
std::string ChanceWorld() {
  return FixedWorldScript(0, 0, 0, 0, R"lua(
local here = debug.getinfo(1, "S").source:match("^@(.*[/\\])") or ""
local Draw = dofile(here .. "lib/chance.lua")
LEVEL = 0.5
BURN = 0
FAIL_AT = -1
local start = Draw()
function Update(dt)
  if LEVEL == FAIL_AT then error("no food at level " .. LEVEL) end
  for i = 1, BURN do local _ = math.sin(i) end
  hunger = LEVEL * Draw()
  thirst = start
  playerState = Draw() < 0.5 and 5 or 6
end
)lua");
}

// The runs recorded so far in an experiment's runs/, by the status lines of
// their records: a cue for a test's next step only; what is done is the
// ledger's to say.
std::size_t RecordedRuns(const fs::path& runs) {
  std::size_t statuses = 0;
  if (!fs::is_directory(runs)) return statuses;
  for (const auto& entry : fs::directory_iterator(runs)) {
    if (entry.path().extension() != ".rec") continue;
    const std::string text = ReadFile(entry.path());
    for (std::size_t at = text.find("\n#status "); at != std::string::npos; at = text.find("\n#status ", at + 1)) {
      ++statuses;
    }
  }
  return statuses;
}

// A folder of its own for a test, with the world, its lib/ and an
// experiment file, removed at the end.
class Folder {
public:
  explicit Folder(const std::string& name)
      : path(fs::temp_directory_path() / ("tendwell-exp-" + name + "-" + std::to_string(getpid()))) {
    fs::remove_all(path);
    Write(path / "world.lua", ChanceWorld());
    Write(path / "lib" / "chance.lua", "return function() return math.random() end\n");
  }
  ~Folder() { fs::remove_all(path); }
  const fs::path& Path() const { return path; }

private:
  fs::path path;
};

// Two levels x two scenarios x three repeats, 2 s of 0.1 s frames, with
// samples; extra goes inside the table.
std::string Experiment(const std::string& world = "'world.lua'", const std::string& extra = "") {
  return "return {\n  world = " + world +
         ",\n  parameters = { { 'LEVEL', 0.5, 1 } },\n  repeats = 3, seconds = 2, dt = 0.1, samples = 0.5,\n"
         "  scenarios = { a = {}, b = { 'food@3.5,4.5' } },\n" +
         extra + "}\n";
}

// Experiment() with the fields of extra (a table constructor's body) set
// after its own, so that they win over the defaults.
std::string ExperimentWith(const std::string& extra) {
  return "local e = " + Experiment().substr(7) + "for k, v in pairs({" + extra + "}) do e[k] = v end\nreturn e\n";
}

struct Result {
  int status = -1;
  std::string output;
};

// The experiment's command line, run from folder, with the runner of build.
// exec: the status the caller waits for is the experiment's own, not a shell's.
std::string ExperimentCommand(const fs::path& folder, const std::string& arguments,
                              const std::string& build = TENDWELL_BINARY_DIR) {
  return "cd " + ShellWord(folder.string()) + " && BUILD=" + ShellWord(build) + " exec '" TENDWELL_SOURCE_DIR
         "/tools/experiment.sh' " + arguments + " 2>&1";
}

Result RunExperiment(const fs::path& folder, const std::string& arguments,
                     const std::string& build = TENDWELL_BINARY_DIR) {
  Result result;
  result.output = RunCommand(ExperimentCommand(folder, arguments, build), &result.status);
  return result;
}

// What an experiment wrote that must not depend on how it was run.
std::map<std::string, std::string> Outputs(const fs::path& out) {
  std::map<std::string, std::string> files;
  for (const char* name : {"results.csv", "samples.csv", "table.csv"}) files[name] = ReadFile(out / name);
  return files;
}

std::size_t CountLines(const fs::path& path) { return Lines(ReadFile(path)).size(); }

// Each whole record of the experiment in out, as its ledger reads them:
// "RUN<tab>CODE<tab>FILE" a line, a run recorded twice twice.
std::vector<std::string> Records(const fs::path& out) {
  return Lines(RunCommand("cd " + ShellWord(out.string()) + " && lua5.1 stage/tools/experiment/ledger.lua records"));
}

// The runs recorded, each with how many times.
std::map<std::string, int> TimesRecorded(const fs::path& out) {
  std::map<std::string, int> times;
  for (const std::string& line : Records(out)) ++times[line.substr(0, line.find('\t'))];
  return times;
}

// The record files of out/runs and what they hold.
std::map<std::string, std::string> RecordFiles(const fs::path& out) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(out / "runs")) {
    if (entry.path().extension() == ".rec") files[entry.path().string()] = ReadFile(entry.path());
  }
  return files;
}

TEST(Experiment, WritesOneRowPerRunWithItsSeedTheSamplesAndTheGroupedTable) {
  const Folder folder("tables");
  Write(folder.Path() / "exp.lua", Experiment("'world.lua'", "plot = { 'hunger_mean' },\n"));
  const Result result = RunExperiment(folder.Path(), "-o out exp.lua");
  ASSERT_EQ(result.status, 0) << result.output;
  const std::vector<std::string> rows = Lines(ReadFile(folder.Path() / "out" / "results.csv"));
  ASSERT_EQ(rows.size(), 13u) << result.output;
  EXPECT_EQ(rows[0].rfind("run,LEVEL,scenario,repeat,seed,seconds,frames,hunger_min,hunger_mean,", 0), 0u) << rows[0];
  EXPECT_EQ(rows[1].rfind("1,0.5,a,1,1,2,20,", 0), 0u) << rows[1];
  EXPECT_EQ(rows[6].rfind("6,0.5,b,3,3,2,20,", 0), 0u) << rows[6];
  EXPECT_EQ(rows[12].rfind("12,1,b,3,3,2,20,", 0), 0u) << rows[12];
  // Each row ends with the version of the stage its run ran from.
  const std::string version = Lines(ReadFile(folder.Path() / "out" / "stage" / "version")).at(0);
  EXPECT_EQ(version.size(), 16u) << version;
  EXPECT_EQ(rows[0].substr(rows[0].rfind(',')), ",version") << rows[0];
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i].substr(rows[i].rfind(',') + 1), version) << rows[i];
  // The summary part of a row: a repeat's seed is the same in both
  // scenarios, so the runs agree; other seeds give other runs.
  const auto metrics = [&](int run) { return rows[run].substr(rows[run].find(",2,20,")); };
  EXPECT_EQ(metrics(1), metrics(4));
  EXPECT_NE(metrics(1), metrics(2));
  EXPECT_NE(metrics(2), metrics(3));

  // Four samples a run (0.5 s apart in 2 s), under the plan's columns.
  const std::vector<std::string> samples = Lines(ReadFile(folder.Path() / "out" / "samples.csv"));
  ASSERT_EQ(samples.size(), 1u + 12 * 4);
  EXPECT_EQ(samples[0], "run,LEVEL,scenario,repeat,seed,t,hunger,thirst,tired,playerState,playerX,playerZ,food,"
                        "water,caffeine,walls,state");
  EXPECT_EQ(samples[1].rfind("1,0.5,a,1,1,0.5000,", 0), 0u) << samples[1];

  // hunger_mean of LEVEL 1, scenario a, over its three runs, as the table has it.
  const std::vector<std::string> table = Lines(ReadFile(folder.Path() / "out" / "table.csv"));
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(table[0], "LEVEL,scenario,metric,n,mean,sd,ci95_low,ci95_high");
  double values[3];
  for (int r = 0; r < 3; ++r) {
    std::vector<std::string> cells;
    std::istringstream row(rows[7 + r]);
    for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
    values[r] = std::stod(cells[8]);  // hunger_mean
  }
  const double mean = (values[0] + values[1] + values[2]) / 3;
  double squares = 0;
  for (const double v : values) squares += (v - mean) * (v - mean);
  const double sd = std::sqrt(squares / 2);
  const double half = 4.303 * sd / std::sqrt(3.0);
  std::string line;
  for (const std::string& t : table) {
    if (t.rfind("1,a,hunger_mean,", 0) == 0) line = t;
  }
  ASSERT_FALSE(line.empty()) << ReadFile(folder.Path() / "out" / "table.csv");
  double n, m, s, low, high;
  ASSERT_EQ(std::sscanf(line.c_str(), "1,a,hunger_mean,%lf,%lf,%lf,%lf,%lf", &n, &m, &s, &low, &high), 5) << line;
  EXPECT_EQ(n, 3);
  EXPECT_NEAR(m, mean, 1e-5 * std::max(1.0, mean));
  EXPECT_NEAR(s, sd, 1e-4 * std::max(1e-3, sd));
  EXPECT_NEAR(low, mean - half, 1e-4);
  EXPECT_NEAR(high, mean + half, 1e-4);

  const std::string png = ReadFile(folder.Path() / "out" / "plot-hunger_mean.png");
  ASSERT_GT(png.size(), 1000u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

// A run is known by its options: a grown experiment runs only what is new,
// and keeps every row it had byte for byte; another batch size redoes
// nothing.
TEST(Experiment, GrowsWithoutRedoingTheRunsItHas) {
  const Folder folder("grows");
  Write(folder.Path() / "exp.lua", Experiment());
  ASSERT_EQ(RunExperiment(folder.Path(), "-j 2 -o out exp.lua").status, 0);
  const std::vector<std::string> before = Lines(ReadFile(folder.Path() / "out" / "results.csv"));
  const std::map<std::string, std::string> records = RecordFiles(folder.Path() / "out");
  ASSERT_EQ(TimesRecorded(folder.Path() / "out").size(), 12u);
  // No run recorded twice, and the records the folder had kept as they were.
  const auto eachOnce = [&](std::size_t runs) {
    const std::map<std::string, int> times = TimesRecorded(folder.Path() / "out");
    EXPECT_EQ(times.size(), runs);
    for (const auto& [run, n] : times) EXPECT_EQ(n, 1) << "run " << run << " was run again";
    for (const auto& [path, text] : records) EXPECT_EQ(ReadFile(path), text) << path;
  };

  // A fourth repeat, a third value and a third scenario: 2 x 3 x 4 ... runs,
  // of which 12 are done.
  Write(folder.Path() / "exp.lua",
        "return {\n  world = 'world.lua',\n  parameters = { { 'LEVEL', 0.5, 1, 2 } },\n"
        "  repeats = 4, seconds = 2, dt = 0.1, samples = 0.5,\n"
        "  scenarios = { a = {}, b = { 'food@3.5,4.5' }, c = { 'water@5.5,5.5' } },\n}\n");
  const Result grown = RunExperiment(folder.Path(), "-j 1 -o out exp.lua");
  ASSERT_EQ(grown.status, 0) << grown.output;
  const std::vector<std::string> after = Lines(ReadFile(folder.Path() / "out" / "results.csv"));
  ASSERT_EQ(after.size(), 1u + 3 * 3 * 4);
  const std::set<std::string> rows(after.begin(), after.end());
  for (std::size_t i = 1; i < before.size(); ++i) EXPECT_EQ(rows.count(before[i]), 1u) << before[i];
  // The new runs are numbered on from the old.
  EXPECT_EQ(after.back().rfind("36,2,c,4,4,", 0), 0u) << after.back();
  eachOnce(36);

  // Back to the first file: every run is there, none runs, and the table is
  // the first one's.
  const std::string table = ReadFile(folder.Path() / "out" / "table.csv");
  Write(folder.Path() / "exp.lua", Experiment());
  const Result back = RunExperiment(folder.Path(), "-j 2 -o out exp.lua");
  ASSERT_EQ(back.status, 0) << back.output;
  EXPECT_EQ(Lines(ReadFile(folder.Path() / "out" / "results.csv")), before);
  eachOnce(36);
}

// A world's own numbers are swept as the runner's are, and a run can end
// when one of them rises.
TEST(Experiment, TabulatesAndPlotsAWorldsMetricAndStopsARunOnOne) {
  const Folder folder("metrics");
  // Fruit spoils at a rate of LEVEL a second; the run ends once any is gone.
  Write(folder.Path() / "fruit.lua",
        FixedWorldScript(0, 0, 0, 0,
                         "LEVEL = 1\nmetrics = { fruit_spoiled = 0, all_gone = 0 }\n"
                         "function Update(dt) metrics.fruit_spoiled = metrics.fruit_spoiled + LEVEL * dt\n"
                         "  if metrics.fruit_spoiled >= 1 then metrics.all_gone = 1 end end\n"));
  Write(folder.Path() / "exp.lua",
        "return { world = 'fruit.lua', parameters = { { 'LEVEL', 0.5, 1 } }, repeats = 2, seconds = 4, dt = 0.125,\n"
        "  stop = 'all_gone', plot = { 'fruit_spoiled' } }\n");
  const Result result = RunExperiment(folder.Path(), "-o out exp.lua");
  ASSERT_EQ(result.status, 0) << result.output;
  const std::vector<std::string> rows = Lines(ReadFile(folder.Path() / "out" / "results.csv"));
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_NE(rows[0].find(",all_gone,fruit_spoiled,stopped_at,"), std::string::npos) << rows[0];
  // LEVEL 0.5 spoils the fruit by t = 2, LEVEL 1 by t = 1: each run stops
  // in that frame.
  const auto cell = [&](std::size_t row, const std::string& name) {
    std::vector<std::string> names, cells;
    std::istringstream head(rows[0]), line(rows[row]);
    for (std::string c; std::getline(head, c, ',');) names.push_back(c);
    for (std::string c; std::getline(line, c, ',');) cells.push_back(c);
    const auto at = std::find(names.begin(), names.end(), name) - names.begin();
    return static_cast<std::size_t>(at) < cells.size() ? cells[at] : "";
  };
  EXPECT_EQ(cell(1, "stopped_at"), "2") << rows[1];
  EXPECT_EQ(cell(3, "stopped_at"), "1") << rows[3];
  EXPECT_EQ(cell(3, "all_gone"), "1") << rows[3];
  const std::string table = ReadFile(folder.Path() / "out" / "table.csv");
  EXPECT_NE(table.find("0.5,base,stopped_at,2,2,0,2,2"), std::string::npos) << table;
  EXPECT_EQ(ReadFile(folder.Path() / "out" / "plot-fruit_spoiled.png").substr(1, 3), "PNG");

  // A stop on a metric the world lacks stops the experiment before any run.
  Write(folder.Path() / "typo.lua", "return { world = 'fruit.lua', stop = 'all_gon' }\n");
  const Result typo = RunExperiment(folder.Path(), "-o typo typo.lua");
  EXPECT_EQ(typo.status, 2) << typo.output;
  EXPECT_NE(typo.output.find("the world publishes no metric all_gon (did you mean all_gone?)"), std::string::npos)
      << typo.output;
  EXPECT_FALSE(fs::exists(folder.Path() / "typo" / "runs"));
}

// A grid of one value on each axis and one repeat still draws every plot,
// and nothing of gnuplot's reaches the user.
TEST(Experiment, DrawsLonePointsAndOneCellMapsQuietly) {
  const Folder folder("lone");
  Write(folder.Path() / "exp.lua",
        "return { world = 'world.lua', parameters = { { 'LEVEL', 0.5 }, { 'BURN', 0 } }, seconds = 1, dt = 0.1,\n"
        "  scenarios = { a = {}, b = { 'food@3.5,4.5' } }, plot = { 'hunger_mean', 'thirst_min' } }\n");
  const Result result = RunExperiment(folder.Path(), "-o out exp.lua");
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output.find("arning"), std::string::npos) << result.output;
  // Nothing but the closing line, and progress lines where the progress
  // check caught the first run done.
  for (const std::string& line : Lines(result.output)) {
    EXPECT_TRUE(line.find(" runs done, about ") != std::string::npos || line.find(" runs; results.csv") != std::string::npos)
        << result.output;
  }
  for (const char* png : {"plot-hunger_mean.png", "heat-hunger_mean-a.png", "heat-thirst_min-b.png"}) {
    SCOPED_TRACE(png);
    EXPECT_GT(fs::file_size(folder.Path() / "out" / png), 5000u);
  }
}

// Without -o the results land where the researcher works, in a folder of
// their own whatever the file is called.
TEST(Experiment, WritesBesideTheResearcherByDefaultWhateverTheFilesName) {
  const Folder folder("default-out");
  for (const std::string name : {"exp.lua", "..lua", ".lua"}) {
    SCOPED_TRACE(name);
    Write(folder.Path() / name, Experiment());
    const Result result = RunExperiment(folder.Path(), "-- " + ShellWord(name));
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string stem = name.substr(0, name.size() - 4);
    EXPECT_TRUE(fs::exists(folder.Path() / (stem + "-results") / "results.csv")) << result.output;
  }
  EXPECT_FALSE(fs::exists(fs::path(TENDWELL_BINARY_DIR) / "results.csv"));
  EXPECT_FALSE(fs::exists(fs::path(TENDWELL_BINARY_DIR) / "experiments" / "results.csv"));
}

// A folder of the user's is not cleared for results, and one folder has one
// experiment at a time.
TEST(Experiment, LeavesAFolderOfTheUsersAloneAndRunsOneAtATimeInAFolder) {
  const Folder folder("owner");
  Write(folder.Path() / "exp.lua", Experiment());
  Write(folder.Path() / "mine" / "plot-hunger_mean.png", "my own picture");
  const Result mine = RunExperiment(folder.Path(), "-o mine exp.lua");
  EXPECT_EQ(mine.status, 2) << mine.output;
  EXPECT_NE(mine.output.find("'mine' holds files that are no experiment's"), std::string::npos) << mine.output;
  EXPECT_EQ(ReadFile(folder.Path() / "mine" / "plot-hunger_mean.png"), "my own picture");

  // Another experiment holds the folder (as process 4242 says it is) while
  // this one starts.
  fs::create_directories(folder.Path() / "busy");
  int status = 0;
  const std::string busy = RunCommand(
      "cd " + ShellWord(folder.Path().string()) + " && echo 4242 >busy/lock.pid && flock busy/lock sh -c " +
          ShellWord("BUILD=" + ShellWord(TENDWELL_BINARY_DIR) + " '" TENDWELL_SOURCE_DIR
                    "/tools/experiment.sh' -o busy exp.lua 2>&1"),
      &status);
  EXPECT_EQ(status, 1) << busy;
  EXPECT_NE(busy.find("'busy' is in use by another experiment (process 4242)"), std::string::npos) << busy;
  EXPECT_FALSE(fs::exists(folder.Path() / "busy" / "runs"));
}

// A step that cannot write leaves the last whole files and says which file
// and why in one line: at the results (a file that cannot be made) and at
// the plan (a full disk, as a file size limit gives it).
TEST(Experiment, AFailedWriteLeavesTheLastWholeFilesAndNamesTheFile) {
  const Folder folder("writes");
  Write(folder.Path() / "exp.lua", Experiment());
  ASSERT_EQ(RunExperiment(folder.Path(), "-o out exp.lua").status, 0);
  const std::string results = ReadFile(folder.Path() / "out" / "results.csv");
  fs::create_directories(folder.Path() / "out" / "table.csv.part");
  const Result blocked = RunExperiment(folder.Path(), "-o out exp.lua");
  EXPECT_EQ(blocked.status, 1) << blocked.output;
  EXPECT_NE(blocked.output.find("cannot write table.csv: table.csv.part: Is a directory"), std::string::npos)
      << blocked.output;
  EXPECT_EQ(blocked.output.find("stack traceback"), std::string::npos) << blocked.output;
  EXPECT_EQ(ReadFile(folder.Path() / "out" / "results.csv"), results);
  fs::remove(folder.Path() / "out" / "table.csv.part");

  int status = 0;
  const std::string full = RunCommand("cd " + ShellWord(folder.Path().string()) + " && sh -c " +
                                          ShellWord("trap '' XFSZ; ulimit -f 1; BUILD='" TENDWELL_BINARY_DIR "' '" +
                                                    std::string(TENDWELL_SOURCE_DIR) +
                                                    "/tools/experiment.sh' -f -o out exp.lua") +
                                          " 2>&1",
                                      &status);
  EXPECT_EQ(status, 1) << full;
  EXPECT_NE(full.find("File too large"), std::string::npos) << full;
  EXPECT_EQ(ReadFile(folder.Path() / "out" / "results.csv"), results);
}

// A disk that fills while the runs go: the run whose record did not fit is
// named with the reason, no record cut short counts, and once there is room
// again the same command does the runs left, with the tables of a run that
// never lacked it. Then a disk that fills while the results are made (the
// old stage's runner held open, so that the space it leaves is not freed):
// the file is named with the reason and the last whole tables stay. The disk
// is a small file system of the test's own, in a mount namespace of its own,
// so that nothing outlives the test.
TEST(Experiment, ADiskThatFillsDuringTheRunsOrTheResultsLosesNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "a file system of the test's own needs root";
  const Folder folder("full-runs");
  Write(folder.Path() / "exp.lua", ExperimentWith("seconds = 120, samples = 0.1"));
  ASSERT_EQ(RunExperiment(folder.Path(), "-o ref exp.lua").status, 0);
  // Room for what comes before the runs (the stage holds the runner), and a
  // little of the runs' records, a few files' pages less than they take.
  std::uintmax_t before = 0, runs = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder.Path() / "ref")) {
    if (!entry.is_regular_file()) continue;
    const std::uintmax_t pages = (entry.file_size() + 4095) / 4096 * 4096;
    const fs::path relative = fs::relative(entry.path(), folder.Path() / "ref");
    if (*relative.begin() == "runs") {
      runs += pages;
    } else if (*relative.begin() == "stage" || relative.extension() == ".lua") {
      before += pages;
    }
  }
  ASSERT_GT(runs, 200u * 1024) << "the runs' records must overflow the room left";
  const std::string command = "BUILD=" + ShellWord(TENDWELL_BINARY_DIR) + " '" TENDWELL_SOURCE_DIR "/tools/experiment.sh' -o small/out exp.lua";
  Write(folder.Path() / "full.sh",
        "mkdir -p small copied\n"
        "mount -t tmpfs -o size=" + std::to_string((before + 64 * 1024) / 1024) + "k tmpfs small || exit 90\n" +
            command + " >first.log 2>&1; echo $? >first.status\n"
            "mount -o remount,size=200m small || exit 91\n" +
            command + " >second.log 2>&1; echo $? >second.status\n"
            "cp small/out/results.csv small/out/samples.csv small/out/table.csv copied/\n"
            "used=$(df -k --output=used small | tail -n 1); stage=$(du -sk small/out/stage | cut -f 1)\n"
            "exec 3<small/out/stage/tendwell-sim\n"
            "mount -o remount,size=$((used + stage + 100))k small || exit 92\n" +
            command + " >third.log 2>&1; echo $? >third.status\n"
            "exec 3<&-\n"
            "mkdir -p third && cp small/out/results.csv small/out/samples.csv small/out/table.csv third/\n");
  int status = 0;
  const std::string output =
      RunCommand("cd " + ShellWord(folder.Path().string()) + " && unshare -m sh full.sh 2>&1", &status);
  ASSERT_EQ(status, 0) << output;
  const std::string first = ReadFile(folder.Path() / "first.log");
  EXPECT_EQ(ReadFile(folder.Path() / "first.status"), "1\n") << first;
  EXPECT_NE(first.find("No space left on device"), std::string::npos) << first;
  EXPECT_TRUE(std::regex_search(first, std::regex("run [0-9]+ could not be recorded in runs/[0-9]+-[0-9]+\\.(rec|trace)"))) << first;
  EXPECT_NE(first.find("of 12 runs are not done; run the same command again"), std::string::npos) << first;
  EXPECT_EQ(ReadFile(folder.Path() / "second.status"), "0\n") << ReadFile(folder.Path() / "second.log");
  EXPECT_EQ(Outputs(folder.Path() / "copied"), Outputs(folder.Path() / "ref"));

  const std::string third = ReadFile(folder.Path() / "third.log");
  EXPECT_EQ(ReadFile(folder.Path() / "third.status"), "1\n") << third;
  EXPECT_TRUE(std::regex_search(third, std::regex("cannot write [a-z]+\\.csv: .*No space left on device"))) << third;
  EXPECT_EQ(third.find("stack traceback"), std::string::npos) << third;
  EXPECT_EQ(Outputs(folder.Path() / "third"), Outputs(folder.Path() / "ref"));
}

// A runner that a signal ended (the out-of-memory killer's SIGKILL) did not
// finish its run: the run is not done, and a resume runs it again.
TEST(Experiment, ARunKilledByASignalIsNotDoneAndRunsAgain) {
  const Folder folder("killed");
  // Run 2 kills its own runner once: while the file "kill-once" is there.
  Write(folder.Path() / "killer.lua",
        FixedWorldScript(0, 0, 0, 0,
                         "LEVEL = 1\nfunction Update() if LEVEL == 2 and os.remove('" +
                             (folder.Path() / "kill-once").string() + "') then os.execute('kill -9 $PPID') end end\n"));
  Write(folder.Path() / "kill-once", "");
  Write(folder.Path() / "exp.lua",
        "return { world = 'killer.lua', parameters = { { 'LEVEL', 1, 2, 3 } }, seconds = 1, dt = 0.1, plot = {} }\n");
  const Result killed = RunExperiment(folder.Path(), "-o out exp.lua");
  EXPECT_EQ(killed.status, 1) << killed.output;
  EXPECT_NE(killed.output.find("1 of 3 runs are not done"), std::string::npos) << killed.output;
  EXPECT_EQ(TimesRecorded(folder.Path() / "out").count("2"), 0u);
  const Result again = RunExperiment(folder.Path(), "-o out exp.lua");
  EXPECT_EQ(again.status, 0) << again.output;
  const std::vector<std::string> records = Records(folder.Path() / "out");
  EXPECT_EQ(std::count_if(records.begin(), records.end(), [](const std::string& r) { return r.rfind("2\t0\t", 0) == 0; }),
            1) << ReadFile(folder.Path() / "out" / "runs" / "batches");
  EXPECT_EQ(CountLines(folder.Path() / "out" / "results.csv"), 1u + 3);
}

TEST(Experiment, DrawsItsProgressBarOnATerminalOnly) {
  const Folder folder("bar");
  Write(folder.Path() / "exp.lua", Experiment());
  const std::string full = "[" + std::string(30, '#') + "] 100% 12/12 runs";
  // script(1) gives the experiment a terminal of its own.
  int status = 0;
  const std::string onTerminal = RunCommand("script -qec " + ShellWord(ExperimentCommand(folder.Path(), "-o tty exp.lua")) +
                                                " /dev/null",
                                            &status);
  EXPECT_EQ(status, 0) << onTerminal;
  EXPECT_NE(onTerminal.find(full), std::string::npos) << onTerminal;
  const Result piped = RunExperiment(folder.Path(), "-o piped exp.lua");
  EXPECT_EQ(piped.status, 0) << piped.output;
  EXPECT_EQ(piped.output.find("runs\033[K"), std::string::npos) << piped.output;
  EXPECT_EQ(Outputs(folder.Path() / "tty"), Outputs(folder.Path() / "piped"));
}

TEST(Experiment, CutShortAndRunAgainGivesTheResultsOfAnUninterruptedRun) {
  const Folder folder("resume");
  // Each run spends a little processor time, so that the cut comes between runs
  // and inside one.
  Write(folder.Path() / "exp.lua", Experiment("'world.lua'", "options = { '--set', 'BURN=20000' },\n"));
  const Result whole = RunExperiment(folder.Path(), "-o whole exp.lua");
  ASSERT_EQ(whole.status, 0) << whole.output;

  // The cut: an interrupt to the whole process group, as Ctrl-C gives, once
  // four runs are done (a job may do several).
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setpgid(0, 0);
    const std::string command = ExperimentCommand(folder.Path(), "-j 1 -o cut exp.lua") + " >/dev/null 2>" +
                                ShellWord((folder.Path() / "cut.err").string());
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(pid, pid);
  const fs::path runs = folder.Path() / "cut" / "runs";
  // The runs done so far: a cue for the cut only.
  const auto done = [&] { return RecordedRuns(runs); };
  int status = 0;
  bool ended = false;
  while (done() < 4) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    Pause(0.01);
  }
  ASSERT_FALSE(ended) << "the experiment ended before four runs were done";
  kill(-pid, SIGINT);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Ended by the interrupt, as a shell or loop that ran it must see, and says how to go on.
  const std::string said = ReadFile(folder.Path() / "cut.err");
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status << "\n" << said;
  EXPECT_NE(said.find("run the same command again"), std::string::npos) << said;
  const std::size_t before = TimesRecorded(folder.Path() / "cut").size();
  ASSERT_LT(before, 12u) << "every run was done before the cut";
  const std::map<std::string, std::string> records = RecordFiles(folder.Path() / "cut");
  EXPECT_FALSE(fs::exists(folder.Path() / "cut" / "results.csv"));

  const Result again = RunExperiment(folder.Path(), "-j 1 -o cut exp.lua");
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(Outputs(folder.Path() / "cut"), Outputs(folder.Path() / "whole"));
  // The runs done before the cut were not run again, and each job is in the log once.
  for (const auto& [path, text] : records) EXPECT_EQ(ReadFile(path), text) << path;
  const std::map<std::string, int> times = TimesRecorded(folder.Path() / "cut");
  EXPECT_EQ(times.size(), 12u);
  for (const auto& [run, n] : times) EXPECT_EQ(n, 1) << "run " << run << " was run again";
  std::set<std::string> seen;
  const std::vector<std::string> log = Lines(ReadFile(folder.Path() / "cut" / "joblog"));
  for (std::size_t i = 1; i < log.size(); ++i) {
    EXPECT_TRUE(seen.insert(log[i].substr(0, log[i].find('\t'))).second) << log[i];
  }
}

// An experiment started in a process group of its own, killed outright
// (SIGKILL to the whole group) at a moment found by its progress.
class KilledExperiment {
public:
  // log: where its output goes.
  KilledExperiment(const fs::path& folder, const std::string& arguments, const std::string& log = "/dev/null") {
    pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      // The command sends its standard error where its output goes.
      const int output = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (output < 0 || dup2(output, STDOUT_FILENO) < 0) _exit(127);
      const std::string command = ExperimentCommand(folder, arguments);
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(pid, pid);
  }
  // Signals the group once moment() holds and waits for the experiment to
  // end; false when it ended before the moment came.
  bool KillWhen(const std::function<bool()>& moment, int signal = SIGKILL) {
    while (!moment()) {
      if (waitpid(pid, &status, WNOHANG) == pid) return false;
      Pause(0.001);
    }
    kill(-pid, signal);
    waitpid(pid, &status, 0);
    return true;
  }
  // How it ended, as waitpid gives it.
  int Status() const { return status; }

private:
  pid_t pid = -1;
  int status = 0;
};

// Whether a process runs in folder with word in its command line (the
// results step's Lua, its gnuplot), or any process at all there when word
// is empty.
bool RunsIn(const fs::path& folder, const std::string& word) {
  std::error_code error;
  const fs::path wanted = fs::weakly_canonical(folder, error);
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (fs::read_symlink(entry.path() / "cwd", error) != wanted || error) continue;
    if (ReadFile((entry.path() / "cmdline").string()).find(word) != std::string::npos) return true;
  }
  return false;
}

// Every file under folder by its path there, *.part (a writer's unfinished
// file, never read) left out.
std::map<std::string, std::string> FilesUnder(const fs::path& folder) {
  std::map<std::string, std::string> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".part") continue;
    files[fs::relative(entry.path(), folder).string()] = ReadFile(entry.path().string());
  }
  return files;
}

// The tables an experiment writes, by name.
std::map<std::string, std::string> Tables(const fs::path& out) {
  std::map<std::string, std::string> tables;
  for (const char* name : {"results.csv", "samples.csv", "table.csv", "failed.txt"}) {
    if (fs::exists(out / name)) tables[name] = ReadFile(out / name);
  }
  return tables;
}

// Each file is absent, or whole as one of the versions has it.
void ExpectWholeOrAbsent(const std::map<std::string, std::string>& files,
                         const std::vector<std::map<std::string, std::string>>& versions, const std::string& where) {
  for (const auto& [name, text] : files) {
    bool whole = false;
    for (const auto& version : versions) whole = whole || (version.count(name) != 0 && version.at(name) == text);
    EXPECT_TRUE(whole) << where << ": " << name << " is no whole version (" << text.size() << " bytes)";
  }
}

// A PNG that ends with its last chunk, or none.
void ExpectWholePlots(const fs::path& out, const std::string& where) {
  const std::string end("\0\0\0\0IEND\xae\x42\x60\x82", 12);
  for (const auto& entry : fs::directory_iterator(out)) {
    if (entry.path().extension() != ".png") continue;
    const std::string png = ReadFile(entry.path().string());
    EXPECT_TRUE(png.rfind("\x89PNG", 0) == 0 && png.size() > end.size() && png.ends_with(end))
        << where << ": " << entry.path().filename() << " is cut short (" << png.size() << " bytes)";
  }
}

// SIGKILL to the whole experiment while it plans a grown grid, and again
// at each step of its results: every plan file and table is gone or whole,
// the earlier version or the new, and a run afterwards finishes with the
// tables of an experiment never killed.
TEST(Experiment, KilledOutrightWhilePlanningOrMakingTheResultsLeavesNothingTorn) {
  const Folder folder("sigkill");
  // Long runs sampled often: the results step has tens of thousands of rows
  // to read and write. The grown file spends a while on its own before it
  // returns, as a costly experiment file would.
  const std::string plotted = "plot = { 'hunger_min', 'hunger_mean', 'hunger_max', 'thirst_mean' }";
  const std::string first = ExperimentWith("seconds = 300, samples = 0.1, " + plotted);
  const std::string grown = "local spent = 0\nfor i = 1, 3e7 do spent = spent + i end\n" +
                            ExperimentWith("seconds = 300, samples = 0.1, repeats = 5, " + plotted);
  const fs::path whole = folder.Path() / "whole", cut = folder.Path() / "cut";
  Write(folder.Path() / "exp.lua", first);
  ASSERT_EQ(RunExperiment(folder.Path(), "-j 2 -o whole exp.lua").status, 0);
  const auto firstTables = Tables(whole);
  const auto firstStage = FilesUnder(whole / "stage");
  ASSERT_EQ(RunExperiment(folder.Path(), "-j 2 -o cut exp.lua").status, 0);
  Write(folder.Path() / "exp.lua", grown);
  const Result grownWhole = RunExperiment(folder.Path(), "-j 2 -o whole exp.lua");
  ASSERT_EQ(grownWhole.status, 0) << grownWhole.output;
  const auto grownTables = Tables(whole);
  const auto grownStage = FilesUnder(whole / "stage");
  ASSERT_NE(firstTables, grownTables);
  ASSERT_NE(firstStage, grownStage);

  const fs::path plan = cut / "plan.new";
  const struct {
    const char* what;
    std::function<bool()> moment;
    bool planning;
  } moments[] = {
      {"reading the experiment file", [&] { return fs::exists(plan); }, true},
      {"putting the new plan in place",
       [&] {
         return fs::exists(plan / "fingerprint") || fs::exists(cut / "stage.old") ||
                FilesUnder(cut / "stage") == grownStage;
       },
       true},
      {"the results' Lua running", [&] { return RunsIn(cut, "results.lua"); }, false},
      // The step clears what an earlier kill left before its Lua starts.
      {"a table half written",
       [&] {
         bool part = false;
         for (const auto& entry : fs::directory_iterator(cut)) part = part || entry.path().extension() == ".part";
         return part && RunsIn(cut, "results.lua");
       },
       false},
      // The step clears the plots before its Lua starts: one seen while
      // gnuplot runs is being drawn.
      {"a plot being drawn",
       [&] {
         bool png = false;
         for (const auto& entry : fs::directory_iterator(cut)) {
           png = png || entry.path().filename().string().find(".png") != std::string::npos;
         }
         return png && RunsIn(cut, "gnuplot");
       },
       false},
  };
  for (const auto& m : moments) {
    SCOPED_TRACE(m.what);
    KilledExperiment experiment(folder.Path(), "-j 2 -o cut exp.lua");
    ASSERT_TRUE(experiment.KillWhen(m.moment)) << "the experiment ended before " << m.what;
    // The group's last processes may take a moment to go.
    for (int look = 0; look < 100000 && RunsIn(cut, ""); ++look) Pause(0.001);
    ExpectWholeOrAbsent(Tables(cut), {firstTables, grownTables}, m.what);
    ExpectWholePlots(cut, m.what);
    if (m.planning) {
      ExpectWholeOrAbsent(FilesUnder(cut / "stage"), {firstStage, grownStage}, m.what);
      ExpectWholeOrAbsent(FilesUnder(cut / "stage.old"), {firstStage}, m.what);
    }
  }
  const Result again = RunExperiment(folder.Path(), "-j 2 -o cut exp.lua");
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(Tables(cut), grownTables);
  std::set<std::string> plots, wholePlots, leftOver;
  for (const auto& entry : fs::directory_iterator(cut)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".png") plots.insert(name);
    if (entry.path().extension() == ".part" || name == "plan.new" || name == "stage.old") leftOver.insert(name);
  }
  for (const auto& entry : fs::directory_iterator(whole)) {
    if (entry.path().extension() == ".png") wholePlots.insert(entry.path().filename().string());
  }
  EXPECT_EQ(plots, wholePlots);
  EXPECT_EQ(leftOver, std::set<std::string>{});
  ExpectWholePlots(cut, "the run afterwards");
}

// A closed terminal's SIGHUP to the whole experiment: stopped as Ctrl-C
// stops it, saying how to go on, and ended by that signal, never with 0.
TEST(Experiment, AHangUpStopsItAsAnInterruptDoes) {
  const Folder folder("hangup");
  Write(folder.Path() / "exp.lua", Experiment("'world.lua'", "options = { '--set', 'BURN=20000' },\n"));
  const std::string log = (folder.Path() / "hangup.log").string();
  KilledExperiment experiment(folder.Path(), "-j 1 -o out exp.lua", log);
  ASSERT_TRUE(experiment.KillWhen([&] { return RecordedRuns(folder.Path() / "out" / "runs") >= 2; }, SIGHUP))
      << ReadFile(log);
  EXPECT_TRUE(WIFSIGNALED(experiment.Status()) && WTERMSIG(experiment.Status()) == SIGHUP) << experiment.Status();
  EXPECT_NE(ReadFile(log).find("stopped; run the same command again"), std::string::npos) << ReadFile(log);
  EXPECT_FALSE(fs::exists(folder.Path() / "out" / "results.csv"));
  const Result again = RunExperiment(folder.Path(), "-j 1 -o out exp.lua");
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(CountLines(folder.Path() / "out" / "results.csv"), 1u + 12);
}

TEST(Experiment, StandInMachinesGetTheWorldAndItsLibAndGiveTheLocalResults) {
  const Folder folder("machines");
  // A lib/ file that links to one elsewhere, as the example worlds' engine
  // does: each machine gets the file itself.
  fs::create_directories(folder.Path() / "shared");
  fs::rename(folder.Path() / "lib" / "chance.lua", folder.Path() / "shared" / "chance.lua");
  fs::create_symlink("../shared/chance.lua", folder.Path() / "lib" / "chance.lua");
  Write(folder.Path() / "exp.lua", Experiment());
  // ssh for parallel and rsync: runs the command in a folder per host, as a
  // login shell there would, on this machine.
  const fs::path hosts = folder.Path() / "hosts";
  Write(folder.Path() / "fake-ssh",
        "#!/bin/sh\n"
        "while [ $# -gt 0 ]; do\n"
        "  case $1 in -o|-p|-l|-i|-S|-F|-e) shift 2 ;; --) shift; break ;; -*) shift ;; *) break ;; esac\n"
        "done\n"
        "host=$1; shift\n"
        "[ \"${1:-}\" = -- ] && shift\n"
        "case $host in down*) echo \"ssh: connect to host $host port 22: No route to host\" >&2; exit 255 ;; esac\n"
        "mkdir -p " + ShellWord(hosts.string()) + "/\"$host\"\n"
        "cd " + ShellWord(hosts.string()) + "/\"$host\" && HOME=$PWD exec sh -c \"$*\"\n");
  fs::permissions(folder.Path() / "fake-ssh", fs::perms::owner_all);
  // Found first on the path, as ssh, by GNU parallel and rsync alike; the
  // lines name hosts alone.
  fs::create_directories(folder.Path() / "bin");
  fs::create_symlink(folder.Path() / "fake-ssh", folder.Path() / "bin" / "ssh");
  const std::string ssh = "export PATH=" + ShellWord((folder.Path() / "bin").string()) + ":\"$PATH\"; ";
  // Two stand-in machines, and one that does not answer.
  Write(folder.Path() / "machines", "# three machines\n1/hostA\n1/downC\n1/hostB\n");

  const Result local = RunExperiment(folder.Path(), "-o local exp.lua");
  ASSERT_EQ(local.status, 0) << local.output;
  Result remote;
  remote.output = RunCommand(ssh + ExperimentCommand(folder.Path(), "-s machines -o remote exp.lua"), &remote.status);
  ASSERT_EQ(remote.status, 0) << remote.output;
  EXPECT_EQ(Outputs(folder.Path() / "remote"), Outputs(folder.Path() / "local"));
  // The machine that is down is named once and left out, not tried for
  // every run.
  EXPECT_NE(remote.output.find("Removed downC"), std::string::npos) << remote.output;
  EXPECT_EQ(remote.output.find("No route to host"), std::string::npos) << remote.output;

  const std::string log = ReadFile(folder.Path() / "remote" / "joblog");
  for (const char* host : {"hostA", "hostB"}) {
    SCOPED_TRACE(host);
    EXPECT_NE(log.find(std::string("\t") + host + "\t"), std::string::npos) << log;
    // In the experiment's own folder there, which no other experiment shares.
    const std::string id = Lines(ReadFile(folder.Path() / "remote" / "id")).at(0);
    const fs::path stage = hosts / host / ".tendwell-experiments" / id / "stage";
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(stage / "world" / "world.lua")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(stage / "world" / "lib" / "chance.lua")));
    EXPECT_EQ(ReadFile(stage / "world" / "lib" / "chance.lua"), ReadFile(folder.Path() / "lib" / "chance.lua"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(stage / "tendwell-sim")));
  }
  // A line that is no [N/]host, user@host or : never reaches GNU parallel:
  // no option, no command, no zero slots.
  for (const std::string& line :
       std::vector<std::string>{"$(touch INJECTED)", "-oProxyCommand=touch INJECTED", "0/:", "1/ssh hostA"}) {
    SCOPED_TRACE(line);
    Write(folder.Path() / "machines", "1/hostA\n" + line + "\n");
    const Result refused = RunExperiment(folder.Path(), "-s machines -o refused exp.lua");
    EXPECT_EQ(refused.status, 2) << refused.output;
    EXPECT_NE(refused.output.find("line 2 of the sshlogin file"), std::string::npos) << refused.output;
  }
  EXPECT_FALSE(fs::exists(folder.Path() / "INJECTED"));
  EXPECT_FALSE(fs::exists(folder.Path() / "refused"));

  // The local runs ran a copy of the world, not the file itself, so an edit
  // made while they run cannot reach some of them; the edit is a new
  // version, which a resume refuses, naming the file.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder.Path() / "local" / "stage" / "world" / "lib" / "chance.lua")));
  Write(folder.Path() / "shared" / "chance.lua", "return function() return 0.5 end\n");
  const Result changed = RunExperiment(folder.Path(), "-o local exp.lua");
  EXPECT_EQ(changed.status, 1);
  EXPECT_NE(changed.output.find("holds runs of another version: changed since: the world's lib/chance.lua"),
            std::string::npos) << changed.output;
}

TEST(Experiment, AFailedRunIsListedWithItsErrorAndReplayAndTheOthersGoOn) {
  const Folder folder("failed");
  Write(folder.Path() / "exp.lua", Experiment("'world.lua'", "options = { '--set', 'FAIL_AT=1' },\n"));
  const Result result = RunExperiment(folder.Path(), "-o out exp.lua");
  EXPECT_EQ(result.status, 1) << result.output;
  EXPECT_NE(result.output.find("6 of 12 runs failed"), std::string::npos) << result.output;
  EXPECT_EQ(CountLines(folder.Path() / "out" / "results.csv"), 1u + 6);
  const std::string failed = ReadFile(folder.Path() / "out" / "failed.txt");
  EXPECT_NE(failed.find("run 7,1,a,1,1 (exit code 1):"), std::string::npos) << failed;
  EXPECT_NE(failed.find("no food at level 1"), std::string::npos) << failed;
  // The replay line is a command as it stands, and fails the same way.
  const std::size_t at = failed.find("  replay: ");
  ASSERT_NE(at, std::string::npos) << failed;
  const std::string replay = failed.substr(at + 10, failed.find('\n', at) - at - 10);
  int status = 0;
  const std::string output = RunCommand("cd " + ShellWord(folder.Path().string()) + " && " + replay + " 2>&1", &status);
  EXPECT_EQ(status, 1) << replay;
  EXPECT_NE(output.find("no food at level 1"), std::string::npos) << output;
}

TEST(Experiment, RefusesAnExperimentFileItCannotRunNamingTheField) {
  const Folder folder("refuses");
  struct Case {
    std::string extra;
    std::string message;
  };
  const Case cases[] = {
      {"colour = 'red',\n", "unknown field colour"},
      {"parameters = { { 'not a name', 1 } },\n", "parameters[1] should start with a global's name"},
      {"parameters = { { 'A', from = 1, to = 0, step = 1 } },\n", "parameters[1]: from, to and step"},
      {"parameters = { { 'A', 1, 0/0 } },\n", "parameters[1]: value 2 is not a finite number"},
      {"repeats = 0,\n", "repeats should be a whole number"},
      {"seconds = -1,\n", "seconds should be a number above 0"},
      {"scenarios = { ['$(x)'] = {} },\n", "scenario $(x): a name of letters"},
      {"scenarios = { a = { 'food@1,2\\n--check' } },\n", "placement 1 should be a text"},
      {"options = { '--script', 'other.lua' },\n", "the experiment sets --script itself"},
      {"os.execute('touch INJECTED'),\n", "exp.lua"},
      {"parameters = { { 'A', 1e308 } },\n", "parameters[1]: value 1 is beyond 1e100"},
      {"stop = 'two words',\n", "stop should be the name of a metric"},
      // Counted before anything is listed: 1e4 x 1e4 x 2001 runs are refused
      // at once, not after building them.
      {"parameters = { { 'A', from = 1, to = 10000, step = 1 }, { 'B', from = 1, to = 10000, step = 1 },"
       " { 'C', from = 0, to = 2000, step = 1 } },\n",
       "asks for 1200600000000 runs, more than the 1000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    Write(folder.Path() / "exp.lua", ExperimentWith(c.extra));
    const Result result = RunExperiment(folder.Path(), "-o out exp.lua");
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    EXPECT_FALSE(fs::exists(folder.Path() / "out" / "results.csv"));
  }
  EXPECT_FALSE(fs::exists(folder.Path() / "INJECTED"));

  // A folder holding another version's runs is not mixed with this one's.
  Write(folder.Path() / "exp.lua", Experiment());
  ASSERT_EQ(RunExperiment(folder.Path(), "-o out exp.lua").status, 0);
  Write(folder.Path() / "world.lua", ChanceWorld() + "-- edited\n");
  const Result changed = RunExperiment(folder.Path(), "-o out exp.lua");
  EXPECT_EQ(changed.status, 1);
  EXPECT_NE(changed.output.find("holds runs of another version: changed since: the world;"), std::string::npos)
      << changed.output;
  const Result fresh = RunExperiment(folder.Path(), "-f -o out exp.lua");
  EXPECT_EQ(fresh.status, 0) << fresh.output;
  EXPECT_EQ(CountLines(folder.Path() / "out" / "results.csv"), 1u + 12);

  // The runner is part of what the runs came from: a copy of the same one
  // elsewhere resumes, a rebuilt one (a byte longer) does not.
  const fs::path same = folder.Path() / "same-build", rebuilt = folder.Path() / "rebuilt-build";
  for (const fs::path& build : {same, rebuilt}) {
    fs::create_directories(build);
    fs::copy_file(TENDWELL_BINARY_DIR "/tendwell-sim", build / "tendwell-sim");
  }
  std::ofstream(rebuilt / "tendwell-sim", std::ios::binary | std::ios::app) << '\n';
  const std::string log = ReadFile(folder.Path() / "out" / "joblog");
  const Result copied = RunExperiment(folder.Path(), "-o out exp.lua", same.string());
  EXPECT_EQ(copied.status, 0) << copied.output;
  EXPECT_EQ(ReadFile(folder.Path() / "out" / "joblog"), log) << "runs were done again";
  const Result other = RunExperiment(folder.Path(), "-o out exp.lua", rebuilt.string());
  EXPECT_EQ(other.status, 1) << other.output;
  EXPECT_NE(other.output.find("changed since: the runner (rebuilt since, or BUILD names another)"),
            std::string::npos) << other.output;
  EXPECT_EQ(ReadFile(folder.Path() / "out" / "joblog"), log);
  const Result again = RunExperiment(folder.Path(), "-f -o out exp.lua", rebuilt.string());
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(CountLines(folder.Path() / "out" / "results.csv"), 1u + 12);

  const Result noJobs = RunExperiment(folder.Path(), "-j 0 -o out exp.lua");
  EXPECT_EQ(noJobs.status, 2);
  EXPECT_NE(noJobs.output.find("-j needs a whole number of at least 1, not '0'"), std::string::npos) << noJobs.output;
}

// Names that would run a command if pasted into a shell or gnuplot; each
// would create a file named after the case.
const char* const kHostileNames[] = {
    "`touch INJ_back`",
    "$(touch INJ_dollar)",
    "q'; touch INJ_single; '",
    "q\"; touch INJ_double; \"",
    "-dash`touch INJ_dash`",
    "new\nline$(touch INJ_newline)",
};

bool Injected(const fs::path& folder) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().rfind("INJ_", 0) == 0) return true;
  }
  return false;
}

// A world that loads a file beside it runs with that file; one that loads
// a file the runs would lack is named before any run.
TEST(Experiment, AWorldsFilesBesideItGoWithItAndOthersAreNamedFirst) {
  const Folder folder("siblings");
  const std::string load = "local here = debug.getinfo(1, 'S').source:match('^@(.*[/\\\\])') or ''\n";
  Write(folder.Path() / "tuned.lua", load + "local Tuning = dofile(here .. 'tuning.lua')\n" + ChanceWorld() +
                                         "LEVEL = Tuning.level\n");
  Write(folder.Path() / "tuning.lua", "return { level = 0.25 }\n");
  Write(folder.Path() / "exp.lua", "return { world = 'tuned.lua', seconds = 1, dt = 0.1 }\n");
  const Result result = RunExperiment(folder.Path(), "-o out exp.lua");
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(fs::is_regular_file(folder.Path() / "out" / "stage" / "world" / "tuning.lua"));

  fs::create_directories(folder.Path() / "more");
  fs::rename(folder.Path() / "tuning.lua", folder.Path() / "more" / "tuning.lua");
  Write(folder.Path() / "tuned.lua", load + "local Tuning = dofile(here .. 'more/tuning.lua')\n" + ChanceWorld());
  const Result refused = RunExperiment(folder.Path(), "-o other exp.lua");
  EXPECT_EQ(refused.status, 2) << refused.output;
  EXPECT_NE(refused.output.find("more/tuning.lua"), std::string::npos) << refused.output;
  EXPECT_NE(refused.output.find("no run started: the world needs a file that does not go with it"), std::string::npos)
      << refused.output;
}

// Each mistake a run would only meet is found by one load of the world
// before any run, with the nearest name.
TEST(Experiment, EachMistakeStopsItBeforeAnyRunWithTheNearestName) {
  const Folder folder("mistakes");
  struct Case {
    std::string extra;
    std::string message;
  };
  const Case cases[] = {
      {"plot = { 'hunger_maen' },\n", "plot: no column hunger_maen in the runs' summary (did you mean hunger_mean?)"},
      {"scenarios = { w = { 'wal@2.5,7.5' } },\n", "no kind 'wal' (did you mean wall?)"},
      {"options = { '--goal', '5' },\n", "unknown option '--goal' (did you mean --goals?)"},
      {"parameters = { { 'LEVLE', 1, 2 } },\n", "LEVLE is not defined by the script (did you mean LEVEL?)"},
      {"parameters = { { 'LEVEL_B', 1, 2 } },\n",
       "parameter LEVEL_B: the world never reads it (its code only sets it); did you mean LEVEL?"},
  };
  // A global the world sets and never reads, which a sweep would not move.
  Write(folder.Path() / "world.lua", ChanceWorld() + "LEVEL_B = 0\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    Write(folder.Path() / "exp.lua", ExperimentWith(c.extra));
    const Result result = RunExperiment(folder.Path(), "-o out exp.lua");
    EXPECT_EQ(result.status, 2) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("no run started"), std::string::npos) << result.output;
    EXPECT_TRUE(!fs::exists(folder.Path() / "out" / "runs") || fs::is_empty(folder.Path() / "out" / "runs"));
  }
}

TEST(Experiment, HostileNamesNeverRunACommand) {
  const Folder folder("hostile");
  for (const char* hostile : kHostileNames) {
    const std::string name(hostile);
    SCOPED_TRACE(name);
    const bool newline = name.find('\n') != std::string::npos;
    // The world, the experiment file and the output folder all carry the name.
    fs::copy_file(folder.Path() / "world.lua", folder.Path() / (name + ".lua"), fs::copy_options::overwrite_existing);
    std::string luaName;
    for (const char c : name + ".lua") luaName += c == '\n' ? std::string("\\n") : std::string(1, c);
    Write(folder.Path() / (name + ".exp.lua"), "local e = " + Experiment("[==[" + luaName + "]==]").substr(7) +
                                                   "e.parameters = { { 'LEVEL', 1 } }\ne.repeats = 1\nreturn e\n");
    const Result result = RunExperiment(folder.Path(), "-o " + ShellWord(name + ".out") + " -- " + ShellWord(name + ".exp.lua"));
    if (newline) {
      EXPECT_NE(result.status, 0) << result.output;
      EXPECT_NE(result.output.find("line break"), std::string::npos) << result.output;
    } else {
      EXPECT_EQ(result.status, 0) << result.output;
      EXPECT_EQ(CountLines(folder.Path() / (name + ".out") / "results.csv"), 1u + 2) << result.output;
    }
    EXPECT_FALSE(Injected(folder.Path()));

    // sweep.sh with the name as world, CSV and plot.
    int status = 0;
    const std::string sweep = RunCommand(
        "cd " + ShellWord(folder.Path().string()) + " && BUILD='" TENDWELL_BINARY_DIR "' '" TENDWELL_SOURCE_DIR
        "/tools/sweep.sh' -o " + ShellWord(name + ".csv") + " -p " + ShellWord(name + ".png") + " -- " +
            ShellWord(name + ".lua") + " LEVEL 0.5 1 -- --seconds 1 2>&1",
        &status);
    if (newline) {
      EXPECT_EQ(status, 2) << sweep;
      EXPECT_NE(sweep.find("holds a line break"), std::string::npos) << sweep;
    } else {
      EXPECT_EQ(status, 0) << sweep;
      const std::string csvPath = (name[0] == '-' ? "./" : "") + name + ".csv";
      EXPECT_EQ(CountLines(folder.Path() / csvPath), 3u) << sweep;
      EXPECT_EQ(ReadFile(folder.Path() / ((name[0] == '-' ? "./" : "") + name + ".png")).substr(1, 3), "PNG");
    }
    EXPECT_FALSE(Injected(folder.Path()));
  }
}

// The values and the name are the runner's to refuse, in its words, before
// any run.
// The folder of --status and the values of --slurm's options under every
// hostile name, one with spaces and a huge one: read as names, never run,
// and each refusal a line of its own.
TEST(Experiment, StatusAndSlurmOptionsTakeHostileNamesAsNamesOnOneLine) {
  const Folder folder("status");
  Write(folder.Path() / "exp.lua", ExperimentWith("parameters = { { 'LEVEL', 1 } }, repeats = 1"));
  ASSERT_EQ(RunExperiment(folder.Path(), "-o done exp.lua").status, 0);
  std::vector<std::string> names(std::begin(kHostileNames), std::end(kHostileNames));
  names.push_back(" two words ");
  names.push_back(std::string(300, 'x') + "\t$(touch INJ_long)");
  const auto oneLine = [](const std::string& text) {
    return !text.empty() && text.find('\n') == text.size() - 1 && text.size() < 600;
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name.substr(0, 40));
    const Result none = RunExperiment(folder.Path(), "--status " + ShellWord(name + ".none"));
    EXPECT_EQ(none.status, 1) << none.output;
    EXPECT_TRUE(oneLine(none.output)) << none.output;
    EXPECT_NE(none.output.find("holds no experiment"), std::string::npos) << none.output;
    for (const char* option : {"--partition", "--time"}) {
      const Result refused = RunExperiment(folder.Path(), "--slurm " + std::string(option) + " " + ShellWord(name) + " exp.lua");
      EXPECT_EQ(refused.status, 2) << refused.output;
      EXPECT_TRUE(oneLine(refused.output)) << refused.output;
    }
    const Result unknown = RunExperiment(folder.Path(), ShellWord("-" + name) + " exp.lua");
    EXPECT_EQ(unknown.status, 2) << unknown.output;
    EXPECT_EQ(unknown.output.find('\n'), unknown.output.find("\nusage: ")) << unknown.output;
    // A folder of that name that holds an experiment: its count.
    if (name.size() < 200) {
      fs::rename(folder.Path() / "done", folder.Path() / name);
      const Result status = RunExperiment(folder.Path(), "--status " + ShellWord(name[0] == '-' ? "./" + name : name));
      EXPECT_EQ(status.status, 0) << status.output;
      EXPECT_EQ(status.output, "2 runs: 2 done (0 of them failed), 0 left\n");
      fs::rename(folder.Path() / name, folder.Path() / "done");
    }
    EXPECT_FALSE(Injected(folder.Path()));
  }
  // A folder is data: a look at it runs none of the programs it holds.
  Write(folder.Path() / "done" / "stage" / "tools" / "experiment" / "ledger.lua",
        "io.open('INJ_ledger', 'w'):close()\nprint('9 9 9 9')\n");
  const Result status = RunExperiment(folder.Path(), "--status done");
  EXPECT_EQ(status.status, 0) << status.output;
  EXPECT_EQ(status.output, "2 runs: 2 done (0 of them failed), 0 left\n");
  EXPECT_FALSE(Injected(folder.Path()));
}

TEST(Sweep, RefusesAValueThatIsNoNumberAndNoJobsNamingThem) {
  const Folder folder("sweep-values");
  struct Case {
    std::string arguments;
    std::string message;
  };
  const Case cases[] = {
      {"world.lua LEVEL '0.1 1' 0.3", "--set needs NAME=VALUE, a global's name and a decimal number: 'LEVEL=0.1 1'"},
      {"world.lua LEVEL '$(touch INJ_value)'", "a decimal number: 'LEVEL=$(touch INJ_value)'"},
      {"-j 0 world.lua LEVEL 1", "-j needs a whole number of at least 1, not '0'"},
      {"world.lua 'LEVEL;x' 1", "--set needs NAME=VALUE, a global's name and a decimal number: 'LEVEL;x=1'"},
      {"world.lua LEVL 1", "--set LEVL: LEVL is not defined by the script (did you mean LEVEL?)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    int status = 0;
    const std::string output = RunCommand("cd " + ShellWord(folder.Path().string()) + " && BUILD='" TENDWELL_BINARY_DIR
                                          "' '" TENDWELL_SOURCE_DIR "/tools/sweep.sh' " + c.arguments + " 2>&1",
                                          &status);
    EXPECT_EQ(status, 2) << output;
    EXPECT_NE(output.find(c.message), std::string::npos) << output;
  }
  EXPECT_FALSE(Injected(folder.Path()));
}

}  // namespace
