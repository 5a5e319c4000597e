// The viewer replays a run of the runner frame for frame: opened by the
// watch: line a failed run of an experiment leaves, or with the runner's own
// options, it passes through the same states, read back through the world
// (the agent's place and the walls after every Update), not from pixels.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "support/app_run.h"

namespace fs = std::filesystem;

namespace {


// What one Update left: the agent's place and the number of walls, as text
// with four decimals, as both programs print them.
struct StepState {
  std::string x, z;
  long walls = -1;
  bool operator==(const StepState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const StepState& s) {
  return out << "agent " << s.x << "," << s.z << " walls " << s.walls;
}

// The viewer's report under TENDWELL_REPORT_STEPS, by step.
std::map<long, StepState> ViewerSteps(const std::string& stderrText) {
  static const std::regex kStep(R"(step ([0-9]+): t=\S+ agent=(\S+),(\S+) walls=([0-9]+))");
  std::map<long, StepState> steps;
  for (auto it = std::sregex_iterator(stderrText.begin(), stderrText.end(), kStep); it != std::sregex_iterator();
       ++it) {
    steps[std::stol((*it)[1])] = {(*it)[2], (*it)[3], std::stol((*it)[4])};
  }
  return steps;
}

// The runner's trace of a row every frame, by frame; columns by name.
std::map<long, StepState> TraceSteps(const std::string& csv) {
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);
  std::vector<std::string> header;
  std::istringstream names(line);
  for (std::string name; std::getline(names, name, ',');) header.push_back(name);
  const auto column = [&](const char* name) { return std::find(header.begin(), header.end(), name) - header.begin(); };
  const auto x = column("playerX"), z = column("playerZ"), walls = column("walls");
  std::map<long, StepState> steps;
  for (long frame = 1; std::getline(in, line); ++frame) {
    std::vector<std::string> fields;
    std::istringstream row(line);
    for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
    if (fields.size() < header.size()) continue;
    steps[frame] = {fields[x], fields[z], std::stol(fields[walls])};
  }
  return steps;
}

// Runs a shell command line in the viewer's place for `frames` drawn frames,
// reporting every step.
std::map<long, StepState> WatchInViewer(const std::string& command, long frames) {
  AppOptions options;
  options.program = "/bin/sh";
  options.arguments = {"-c", command};
  options.environment = {{"TENDWELL_REPORT_STEPS", "1"}, {"TENDWELL_EXIT_AFTER_FRAMES", std::to_string(frames)}};
  AppRun app(options);
  const auto code = app.WaitExit(120.0);
  EXPECT_EQ(code, 0) << app.Stderr().substr(0, 2000);
  return ViewerSteps(app.Stderr());
}

class Folder {
public:
  Folder() : path(fs::temp_directory_path() / ("tendwell replay " + std::to_string(getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
    fs::create_directory_symlink(fs::path(TENDWELL_SOURCE_DIR) / "worlds/lib", path / "lib");
  }
  ~Folder() { fs::remove_all(path); }
  void Write(const std::string& name, const std::string& text) const { std::ofstream(path / name) << text; }
  fs::path path;
};

TEST(Replay, AFailedRunOfAnExperimentOpensByItsWatchLineInTheSameStates) {
  // The foraging world draws its food's cells from math.random: a replay that
  // lost the seed, a setting or the wall's time would part from the trace.
  const Folder folder;
  folder.Write("fox.lua", "dofile(" + ShellWord(TENDWELL_SOURCE_DIR "/worlds/foraging.lua") +
                              ")\nlocal update, clock = Update, 0\n"
                              "function Update(dt, z) update(dt, z) clock = clock + dt\n"
                              "  if clock > 20 then error('the fox got in') end end\n");
  folder.Write("exp.lua",
               "return { world = 'fox.lua', parameters = { { 'SPAWN_SECONDS', 3 } }, repeats = 1, seed = 5,\n"
               "  seconds = 30, scenarios = { walled = { 'wall@9.5,3.5@2', 'wall@9.5,4.5@7.5' } } }\n");
  int status = 0;
  const std::string output = RunCommand("cd " + ShellWord(folder.path.string()) + " && BUILD=" + ShellWord(TENDWELL_BINARY_DIR) +
                                            " '" TENDWELL_SOURCE_DIR "/tools/experiment.sh' -o out exp.lua 2>&1",
                                        &status);
  ASSERT_EQ(status, 1) << output;
  const std::string failed = ReadFile((folder.path / "out/failed.txt").string());
  const auto line = [&](const std::string& label) {
    const std::size_t at = failed.find(label);
    return at == std::string::npos ? std::string() : failed.substr(at + label.size(), failed.find('\n', at) - at - label.size());
  };
  const std::string watch = line("watch: "), replay = line("replay: ");
  ASSERT_FALSE(watch.empty()) << failed;
  ASSERT_FALSE(replay.empty()) << failed;

  const fs::path trace = folder.path / "trace.csv";
  RunCommand("cd " + ShellWord(folder.path.string()) + " && " + replay + " --every 1 --trace-file " +
                 ShellWord(trace.string()) + " 2>/dev/null",
             &status);
  EXPECT_EQ(status, 1);
  const auto traced = TraceSteps(ReadFile(trace.string()));
  const auto watched = WatchInViewer(watch, 1000);
  for (const long step : {1L, 100L, 1000L}) {
    SCOPED_TRACE("step " + std::to_string(step));
    ASSERT_TRUE(traced.count(step) && watched.count(step));
    EXPECT_EQ(watched.at(step), traced.at(step));
  }
  // The walls came at their times: one from t = 2, two from t = 7.5.
  EXPECT_EQ(traced.at(1000).walls, 2);
  EXPECT_EQ(traced.at(100).walls, 0);
}

TEST(Replay, TheViewerOpensAWorldWithSettingsAndATimedWallAsTheRunnerRunsIt) {
  const std::string options = "--script worlds/maze.lua --set WALK_SPEED=4 --place wall@5.5,5.5@2 --dt 0.1";
  const auto watched =
      WatchInViewer("cd '" TENDWELL_SOURCE_DIR "' && '" TENDWELL_BINARY_DIR "/tendwell' " + options, 40);
  int status = 0;
  const auto traced = TraceSteps(RunCommand("cd '" TENDWELL_SOURCE_DIR "' && '" TENDWELL_BINARY_DIR
                                            "/tendwell-sim' " + options + " --seconds 4 --every 1 2>/dev/null",
                                            &status));
  ASSERT_EQ(status, 0);
  ASSERT_EQ(watched.size(), 40u);
  for (long step = 1; step <= 40; ++step) EXPECT_EQ(watched.at(step), traced.at(step)) << "step " << step;
  // The wall joins the maze's own in the frame under way at t = 2.
  EXPECT_GT(watched.at(20).walls, 0);
  EXPECT_EQ(watched.at(21).walls, watched.at(20).walls + 1);
}

}  // namespace
