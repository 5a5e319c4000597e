// tendwell-sim --check: broken worlds are caught with one line that lets the
// author find and replay the fault, clean ones pass with a verdict, the
// viewer's visible oddities come out as warnings, and the fuzz covers the
// placements and frame times it promises. Real runner, real script host.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/app_run.h"
#include "support/fixed_world.h"
#include "support/world_sim.h"

namespace {

std::string World(const std::string& extra) { return FixedWorldScript(0.25, 0.5, 0.75, 0, extra); }

SimRun Check(const std::string& script, std::vector<std::string> more = {}) {
  std::vector<std::string> arguments{"--check", "--seconds", "20"};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return RunSim(arguments, script);
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string LastLine(const std::string& text) {
  const std::size_t end = text.find_last_not_of('\n');
  if (end == std::string::npos) return "";
  const std::size_t start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

TEST(WorldChecker, CatchesBrokenWorldsWithOneLineNamingTheGlobalTheEntryAndTheFrame) {
  struct Case {
    const char* what;
    std::string script;
    std::string expected;  // regular expression on the one line
  };
  const Case cases[] = {
      {"a string in a list", World("function Update() foodPos = { size = 2, { 4, 4 }, 'crumbs' } end"),
       "^tendwell-sim: check failed at frame 1 \\(t=0\\.0000 s, dt=[0-9.]+ s\\): foodPos\\[2\\] is a string, "
       "not a pair table \\(size is 2\\)\nreplay: /.*/tendwell-sim --check --script /.*/AgentWorld\\.lua "
       "--seconds 20 --seed 1\nno placements before it\n"},
      {"a string for a coordinate", World("function Update() waterPos = { size = 1, { '4', 4 } } end"),
       "check failed at frame 1 .*: waterPos\\[1\\]\\[1\\] is a string, not a number"},
      {"size larger than the entries", World("function Update() wallPos = { size = 3, { 1, 1 }, { 2, 2 } } end"),
       "check failed at frame 1 .*: wallPos\\[3\\] is nil, not a pair table \\(size is 3\\)"},
      {"size smaller than the entries", World("function Update() wallPos = { size = 1, { 1, 1 }, { 2, 2 } } end"),
       "check failed at frame 1 .*: wallPos\\[2\\] is a table beyond size 1"},
      {"size not whole", World("function Update() foodPos = { size = 1.5, { 1, 1 } } end"),
       "foodPos\\.size is 1\\.5, not a whole number"},
      {"a pair set to nil at frame 100",
       World("frames = 0\nfunction Update() frames = frames + 1  if frames == 100 then sinkPos = nil end end"),
       "check failed at frame 100 \\(t=[0-9.]+ s, dt=[0-9.e-]+ s\\): sinkPos is nil, not a pair table\n"
       "replay: .*\n[0-9]+ placements before it, as trace options: --place "},
      // The runner's other modes read the entries only now and then; the
      // checker, on every frame.
      {"a list entry lost at frame 100",
       World("frames = 0\nfunction Update() frames = frames + 1\n"
             "  if frames == 100 then foodPos = { size = 2, { 4, 4 } } end end"),
       "check failed at frame 100 \\(t=[0-9.]+ s, dt=[0-9.e-]+ s\\): foodPos\\[2\\] is nil, not a pair table"},
      {"a need turning NaN after a placement", World("function AddCaffeine(x, z) tired = 0 / 0 end"),
       "check failed at frame [0-9]+ .*: tired is not a number \\(NaN\\)\nreplay: .*\n.*--place caffeine@[-0-9.e+]+,"
       "[-0-9.e+]+@[0-9.]+"},
      {"a position of 1e300", World("function Update() bedPos = { 18, 1e300 } end"),
       "check failed at frame 1 .*: bedPos\\[2\\] is 1e\\+300, too large for the viewer's single precision"},
      {"a need that is not a number", World("function Update() hunger = 'peckish' end"),
       "hunger is a string, not a number"},
      {"Update that raises", World("function Update() error('broken clock') end"),
       "check failed at frame 1 .*: Update failed: .*broken clock"},
      {"a placement that raises", World("function AddWall(x, z) error('no bricks') end"),
       "check failed at frame [0-9]+ .*: AddWall failed: .*no bricks\n.*\n.*--place wall@"},
      {"a metamethod that raises",
       World("function Update() playerPos = setmetatable({}, { __index = function() error('where am I') end }) end"),
       "reading playerPos raised an error: .*where am I"},
      {"a list of 2^31 entries that a metamethod answers",
       World("function Update() wallPos = setmetatable({ size = 2^31 }, { __index = function() return { 4, 4 } end "
             "}) end"),
       "check failed at frame 1 .*: wallPos\\.size is 2147483648, more than the 1000000 entries a list may have"},
      {"a size of 1e300", World("function Update() foodPos = { size = 1e300 } end"),
       "check failed at frame 1 .*: foodPos\\.size is 1e\\+300, more than the 1000000 entries"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SimRun run = Check(c.script);
    EXPECT_EQ(run.exitCode, 1);
    // The breach, the replay command and the placements before it.
    // The breach, the replay, the placements and the viewer's watch line.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 4) << run.err;
    EXPECT_TRUE(std::regex_search(run.err, std::regex(c.expected))) << run.err;
    EXPECT_EQ(run.out.find("check passed"), std::string::npos) << run.out;
  }
}

TEST(WorldChecker, ABreachAfterPlacementsReplaysWithThosePlacementsInTheRunner) {
  // The world breaks once a water item has been placed on its sink.
  const std::string script = World(
      "function AddWater(x, z) if math.floor(x) == 18 and math.floor(z) == 3 then broken = true end end\n"
      "function Update() if broken then playerState = 0 / 0 end end\n");
  const SimRun run = Check(script, {"--seconds", "300"});
  ASSERT_EQ(run.exitCode, 1) << run.out;
  std::smatch match;
  ASSERT_TRUE(std::regex_search(run.err, match, std::regex("placements before it, as trace options: (.*)"))) << run.err;
  std::vector<std::string> replay{"--seconds", "300"};
  std::istringstream words(match[1].str());
  for (std::string word; words >> word;) replay.push_back(word);
  ASSERT_GT(replay.size(), 2u);
  EXPECT_NE(match[1].str().find("water@18.5,3.5@"), std::string::npos) << "no water placed on the sink";
  // The trace runner, given the same placements, meets the same fault.
  const SimRun replayed = RunSim(replay, script);
  ASSERT_EQ(replayed.exitCode, 0) << replayed.err;
  ASSERT_FALSE(replayed.rows.empty());
  EXPECT_TRUE(std::isnan(replayed.rows.back().playerState)) << replayed.out;
}

// The replay line is for pasting into a shell, from any folder: a world's
// path that holds quotes, $(...), backquotes or a newline stays one word
// there and runs nothing, and the line stays one line.
TEST(WorldChecker, TheReplayOfAWorldWithAHostilePathRunsTheSameCheckAndNothingElse) {
  char pattern[] = "/tmp/tendwell-replay-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  const std::string names[] = {"it's $(touch made) `touch made`.lua", "two\nlines $HOME.lua"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string path = folder + "/" + name;
    {
      std::ofstream(path) << World("function AddFood(x, z) hunger = 0 / 0 end");
    }
    const SimRun run = Check("", {"--script", path});
    ASSERT_EQ(run.exitCode, 1) << run.err;
    // The breach, the replay, the placements and the viewer's watch line.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 4) << run.err;
    const std::size_t replay = run.err.find("\nreplay: ");
    ASSERT_NE(replay, std::string::npos) << run.err;
    const std::size_t end = run.err.find('\n', replay + 1);
    const std::string command = "cd / && " + run.err.substr(replay + 9, end - replay - 9) + " 2>&1";
    int status = -1;
    const std::string again = RunCommand("bash -c " + ShellQuoted(command), &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(again, run.err);
    EXPECT_FALSE(std::ifstream(folder + "/made").good()) << "the replay ran a command from the path";
    std::remove(path.c_str());
  }
  rmdir(folder.c_str());
}

TEST(WorldChecker, TheSameSeedGivesTheSameRunAndAnotherSeedAnother) {
  const std::string script = World("function AddFood(x, z) hunger = 0 / 0 end");
  const SimRun first = Check(script, {"--seed", "7"});
  const SimRun again = Check(script, {"--seed", "7"});
  const SimRun other = Check(script, {"--seed", "8"});
  ASSERT_EQ(first.exitCode, 1);
  // Each run has a folder of its own, named in the replay line.
  const auto withoutFolder = [](const std::string& err) {
    return std::regex_replace(err, std::regex("--script [^ ]*"), "--script WORLD");
  };
  EXPECT_EQ(withoutFolder(first.err), withoutFolder(again.err));
  EXPECT_NE(withoutFolder(first.err), withoutFolder(other.err));
  EXPECT_NE(first.err.find("--seed 7"), std::string::npos) << first.err;

  const SimRun clean = Check(World(""), {"--seed", "7"});
  const SimRun cleanAgain = Check(World(""), {"--seed", "7"});
  ASSERT_EQ(clean.exitCode, 0) << clean.err;
  EXPECT_EQ(clean.out, cleanAgain.out);
}

TEST(WorldChecker, ACleanWorldPassesWithAOneLineVerdict) {
  // The fixed world never changes: that is worth a warning, not a failure.
  const SimRun run = Check(World("function Update() playerState = (playerState + 1) % 3 end"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(std::regex_match(run.out, std::regex("tendwell-sim: check passed: .*AgentWorld\\.lua, seed 1, "
                                                   "2[0-9.]* s in [0-9]+ frames, [0-9]+ placements, 0 warnings\n")))
      << run.out;
}

TEST(WorldChecker, WarnsOfWhatTheViewerWouldShowWrong) {
  struct Case {
    const char* what;
    std::string script;
    std::string expected;  // regular expression on standard output
  };
  const Case cases[] = {
      {"a need above 1.5", World("function Update() thirst = 1.75 end"),
       "warning: frame 1 \\(t=0\\.0000 s\\): thirst is 1\\.75, outside 0 to 1\\.5 \\(and in [0-9]+ more frames\\)"},
      {"a need below 0", World("function Update(dt) hunger = hunger - dt end"), "hunger is -[0-9.]+, outside 0"},
      {"an item off the floor", World("function Update() caffeinePos = { size = 2, { 4, 4 }, { 4, 21 } } end"),
       "caffeinePos\\[2\\] at \\(4, 21\\) is off the floor"},
      {"the agent off the floor", World("function Update() playerPos = { 0, 10 } end"),
       "playerPos at \\(0, 10\\) is off the floor"},
      {"the agent in a wall", World("function Update() wallPos = { size = 2, { 1, 1 }, { 10, 10.5 } } end"),
       "the agent at \\(10, 10\\) stands in the wall wallPos\\[2\\] at \\(10, 10\\.5\\)"},
      {"a world standing still", World(""), "nothing the viewer reads changed for 30 s, from t=0 s"},
      {"printing every frame", World("function Update() print('tick') end"),
       "the script printed [0-9]+ lines in [0-9]+ frames"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SimRun run = Check(c.script, {"--seconds", "40"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(std::regex_search(run.out, std::regex(c.expected))) << run.out;
    EXPECT_NE(LastLine(run.out).find("check passed"), std::string::npos);
    EXPECT_EQ(run.out.find("tick"), std::string::npos) << "the script's printing reached the verdict";
  }
  // Next to a wall is not in it.
  const SimRun beside = Check(World("function Update() wallPos = { size = 1, { 11, 10 } } end"), {"--seconds", "40"});
  EXPECT_EQ(beside.out.find("stands in the wall"), std::string::npos) << beside.out;
}

// A world that keeps every global the viewer reads behind _G's __index and
// every list behind a strict proxy, which raises for any key the viewer never
// reads. Update fails unless the frame before read each global once, in the
// viewer's order, and each list's size and entries, nothing more; or, where
// a run may (wholeEveryFrame false), only the needs and the player's
// position, as the viewer reads them.
const std::string kCountsItsReads = R"(
local held = {
  foodPos = { size = 1, { 4, 4 } }, waterPos = { size = 0 }, caffeinePos = { size = 0 }, wallPos = { size = 0 },
  fridgePos = { 3, 3 }, playerPos = { 10, 10 }, sinkPos = { 18, 3 }, bedPos = { 18, 18 },
  hunger = 0.25, thirst = 0.5, tired = 0.75, playerState = 0 }
local reads = {}
local function strict(name, list)
  return setmetatable({}, { __index = function(_, k)
    if k ~= 'size' and (type(k) ~= 'number' or k < 1 or k > list.size) then error(name .. ' has no ' .. tostring(k)) end
    reads[#reads + 1] = name .. '.' .. tostring(k)
    return list[k]
  end })
end
for _, name in ipairs({ 'foodPos', 'waterPos', 'caffeinePos', 'wallPos' }) do held[name] = strict(name, held[name]) end
local expected = 'foodPos foodPos.size foodPos.1 waterPos waterPos.size caffeinePos caffeinePos.size wallPos ' ..
  'wallPos.size fridgePos playerPos sinkPos bedPos hunger thirst tired playerState'
local few = 'playerPos hunger thirst tired playerState'
local frames = 0
function Update()
  local seen = table.concat(reads, ' ')
  reads = {}
  frames = frames + 1
  if frames > 1 and seen ~= expected and (wholeEveryFrame or seen ~= few) then
    error('frame ' .. (frames - 1) .. ' read: ' .. seen)
  end
  if seen == expected then wholeFrames = wholeFrames + 1 end
  metrics.whole_frames = wholeFrames
end
function AddFood() end
AddWater, AddCaffeine, AddWall = AddFood, AddFood, AddFood
setmetatable(_G, { __index = function(_, k) if held[k] ~= nil then reads[#reads + 1] = k end return held[k] end })
)";

// The checker reads everything every frame; a trace reads everything on its
// rows' frames and a summary on the first and last, the needs and the
// player's position in between.
TEST(WorldChecker, ReadsEachGlobalOnceAFrameAsTheViewerDoesAndNothingElse) {
  struct Mode {
    std::vector<std::string> options;
    bool wholeEveryFrame;
    const char* wholeFrames;  // the metric's last value as printed: frames before the last
  };
  const Mode modes[] = {{{"--check", "--seconds", "1"}, true, nullptr},
                        {{"--seconds", "2"}, false, ",4\n"},
                        {{"--summary-csv", "--seconds", "2"}, false, ",1\n"}};
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.options.front());
    const std::string world = std::string("wholeEveryFrame = ") + (mode.wholeEveryFrame ? "true" : "false") +
                              "\nwholeFrames = 0\nmetrics = { whole_frames = 0 }\n" + kCountsItsReads;
    const SimRun run = RunSim(mode.options, world);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    if (mode.wholeFrames != nullptr) {
      EXPECT_TRUE(run.out.ends_with(mode.wholeFrames)) << run.out;
    }
  }
}

// Printing that is only counted: at a few megabytes a run, a file of it would
// pass the size limit and end the run with SIGXFSZ.
TEST(WorldChecker, CountsAChattyWorldsPrintingWithoutKeepingIt) {
  AppOptions options;
  options.program = "tendwell-sim";
  options.withImages = false;
  options.script = World("function Update() print(string.rep('x', 10000)) io.write('a\\nb\\n') "
                         "if not child then child = os.execute('echo from a child') end end");
  options.arguments = {"--check", "--seconds", "20"};
  options.fileSizeLimit = 1 << 20;
  AppRun app(options);
  const auto code = app.WaitExit(120.0);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0) << app.Stderr();
  std::smatch match;
  const std::string out = app.Stdout();
  ASSERT_TRUE(std::regex_search(out, match, std::regex("the script printed ([0-9]+) lines in ([0-9]+) frames")))
      << out;
  EXPECT_EQ(std::stol(match[1]), 3 * std::stol(match[2]));
  EXPECT_EQ(out.find("from a child"), std::string::npos);
  EXPECT_NE(LastLine(out).find("check passed"), std::string::npos);
}

// What the checker's placements and frame times cover, from a log the world
// keeps of every call: the four kinds; points on the floor, at whole numbers
// and between them, on the fixtures, on the agent, off the floor, and again
// on the same cell; frame times of 0, tiny, ordinary and long.
TEST(WorldChecker, PlacesEveryKindEverywhereItPromisesWithEveryKindOfFrameTime) {
  char pattern[] = "/tmp/tendwell-check-log-XXXXXX";
  ASSERT_NE(mkstemp(pattern), -1);
  const std::string log = pattern;
  const std::string script = World(
      "local log = io.open('" + log + "', 'w')\n"
      "local t = 0\n"
      "function Update(dt) log:write('dt ', dt, '\\n')  t = t + dt\n"
      "  playerPos = { 10 + math.floor(t) % 5, 10 } end\n"
      "local function Log(kind) return function(x, z)\n"
      "  log:write(kind, ' ', x, ' ', z, ' ', playerPos[1], ' ', playerPos[2], '\\n') log:flush() end end\n"
      "AddFood, AddWater, AddCaffeine, AddWall = Log('food'), Log('water'), Log('caffeine'), Log('wall')\n");
  const SimRun run = Check(script, {"--seconds", "120", "--seed", "3"});
  ASSERT_EQ(run.exitCode, 0) << run.err;

  std::ifstream in(log);
  std::set<std::string> kinds, seen;
  double lastX = -1, lastZ = -1;
  for (std::string word; in >> word;) {
    if (word == "dt") {
      double dt = 0;
      in >> dt;
      seen.insert(dt == 0 ? "dt 0" : dt < 1e-3 ? "dt tiny" : dt <= 0.05 ? "dt ordinary" : "dt long");
      continue;
    }
    double x, z, agentX, agentZ;
    in >> x >> z >> agentX >> agentZ;
    kinds.insert(word);
    const bool onFloor = x >= 1 && x < 21 && z >= 1 && z < 21;
    seen.insert(onFloor ? "on the floor" : "off the floor");
    if (onFloor && x != std::floor(x)) seen.insert("between whole numbers");
    if (onFloor && x == std::floor(x) && z == std::floor(z)) seen.insert("at whole numbers");
    const auto cell = [&](double cx, double cz) { return std::floor(x) == cx && std::floor(z) == cz; };
    if (cell(3, 3) || cell(18, 3) || cell(18, 18)) seen.insert("on a fixture");
    if (x == agentX + 0.5 && z == agentZ + 0.5) seen.insert("on the agent");
    if (std::floor(x) == std::floor(lastX) && std::floor(z) == std::floor(lastZ)) seen.insert("same cell again");
    lastX = x;
    lastZ = z;
  }
  std::remove(log.c_str());
  EXPECT_EQ(kinds, (std::set<std::string>{"caffeine", "food", "wall", "water"}));
  EXPECT_EQ(seen, (std::set<std::string>{"dt 0", "dt tiny", "dt ordinary", "dt long", "on the floor",
                                         "off the floor", "between whole numbers", "at whole numbers",
                                         "on a fixture", "on the agent", "same cell again"}));
}

}  // namespace
