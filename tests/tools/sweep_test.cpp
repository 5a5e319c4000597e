// tools/sweep.sh: one world over a list of values, a CSV of the runs'
// summaries in the order given, a plot, the runs side by side on the cores,
// and a failing run reported, through the real runner.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/app_run.h"
#include "support/fixed_world.h"
#include "support/script_file.h"

namespace fs = std::filesystem;

namespace {

struct Sweep {
  int status = -1;
  std::string output;
  std::vector<std::string> lines;  // of the CSV
  std::string png;
};

// Runs the sweep into a folder of its own; arguments as the shell sees them.
Sweep RunSweep(const std::string& arguments) {
  const fs::path folder = fs::temp_directory_path() / ("tendwell-sweep-" + std::to_string(getpid()));
  fs::create_directories(folder);
  Sweep sweep;
  sweep.output = RunCommand("BUILD='" TENDWELL_BINARY_DIR "' '" TENDWELL_SOURCE_DIR "/tools/sweep.sh' -o '" +
                                (folder / "sweep.csv").string() + "' " + arguments + " 2>&1",
                            &sweep.status);
  std::istringstream csv(ReadFile(folder / "sweep.csv"));
  for (std::string line; std::getline(csv, line);) sweep.lines.push_back(line);
  sweep.png = ReadFile(folder / "sweep.png");
  fs::remove_all(folder);
  return sweep;
}

TEST(Sweep, WritesOneSummaryRowPerValueInTheOrderGivenAndAPlot) {
  // hunger follows LEVEL; playerState is 5 above a quarter, else 6, so each
  // run lacks one of the two state columns.
  const ScriptFile world(FixedWorldScript(0, 0, 0, 0,
                                          "LEVEL = 0\n"
                                          "function Update() hunger = LEVEL  playerState = LEVEL > 0.25 and 5 or 6 end\n"));
  const Sweep sweep = RunSweep(std::string("-y hunger_mean '") + world.Path() + "' LEVEL 0.3 0.1 0.2 -- --seconds 10");
  ASSERT_EQ(sweep.status, 0) << sweep.output;
  ASSERT_EQ(sweep.lines.size(), 4u) << sweep.output;
  const std::string header = sweep.lines[0];
  EXPECT_EQ(header.rfind("LEVEL,seconds,frames,hunger_min,hunger_mean,", 0), 0u) << header;
  EXPECT_EQ(header.substr(header.size() - 16), ",state_5,state_6") << header;
  const char* rows[] = {"0.3,10,600,0.3,0.3,", "0.1,10,600,0.1,0.1,", "0.2,10,600,0.2,0.2,"};
  const char* states[] = {",1,0", ",0,1", ",0,1"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(rows[i]);
    EXPECT_EQ(sweep.lines[i + 1].rfind(rows[i], 0), 0u) << sweep.lines[i + 1];
    EXPECT_EQ(sweep.lines[i + 1].substr(sweep.lines[i + 1].size() - 4), states[i]) << sweep.lines[i + 1];
  }
  ASSERT_GT(sweep.png.size(), 1000u);
  EXPECT_EQ(sweep.png.substr(1, 3), "PNG");
}

TEST(Sweep, RunsSideBySideOnTheMachinesCores) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core";
  // Each run marks its start, then waits for its partner's mark: the two only
  // meet when they run at the same time. A run left alone gives up after a
  // minute of processor time and says so in playerState.
  const fs::path marks = fs::temp_directory_path() / ("tendwell-sweep-marks-" + std::to_string(getpid()));
  fs::create_directories(marks);
  const ScriptFile world(FixedWorldScript(0, 0, 0, 0, R"(
RUN = 0
function Update()
  if met ~= nil then return end
  local dir = ')" + marks.string() + R"('
  io.open(dir .. '/started-' .. RUN, 'w'):close()
  met = false
  local limit = os.clock() + 60
  while os.clock() < limit do
    local partner = io.open(dir .. '/started-' .. (3 - RUN))
    if partner then partner:close() met = true break end
  end
  playerState = met and 1 or 2
end
)"));
  const Sweep sweep = RunSweep(std::string("-y state_1 '") + world.Path() + "' RUN 1 2 -- --seconds 1");
  fs::remove_all(marks);
  ASSERT_EQ(sweep.status, 0) << sweep.output;
  ASSERT_EQ(sweep.lines.size(), 3u) << sweep.output;
  EXPECT_EQ(sweep.lines[0].substr(sweep.lines[0].size() - 8), ",state_1") << "a run was left alone: " << sweep.lines[0];
  EXPECT_EQ(sweep.lines[1].substr(sweep.lines[1].size() - 2), ",1");
  EXPECT_EQ(sweep.lines[2].substr(sweep.lines[2].size() - 2), ",1");
}

TEST(Sweep, AFailingRunEndsTheSweepWithItsErrorAndItsWatchLine) {
  const ScriptFile world(FixedWorldScript(
      0.5, 0.5, 0.5, 0, "SPEED = 0\nfunction Update() if SPEED == 1 then error('too slow') end end\n"));
  const Sweep sweep = RunSweep(std::string("'") + world.Path() + "' SPEED 1 2");
  EXPECT_EQ(sweep.status, 1);
  EXPECT_NE(sweep.output.find("the run with SPEED=1 failed"), std::string::npos) << sweep.output;
  EXPECT_NE(sweep.output.find("too slow"), std::string::npos) << sweep.output;
  EXPECT_NE(sweep.output.find("watch: "), std::string::npos) << sweep.output;
  EXPECT_NE(sweep.output.find("--set SPEED=1"), std::string::npos) << sweep.output;
  EXPECT_TRUE(sweep.png.empty());
}

TEST(Sweep, ANameTheWorldLacksStopsItBeforeAnyRun) {
  const ScriptFile world(FixedWorldScript());
  const Sweep sweep = RunSweep(std::string("'") + world.Path() + "' SPEED 1 2");
  EXPECT_EQ(sweep.status, 2);
  EXPECT_NE(sweep.output.find("--set SPEED: SPEED is not defined by the script"), std::string::npos) << sweep.output;
  EXPECT_EQ(sweep.output.find("the run with"), std::string::npos) << sweep.output;
}

}  // namespace
