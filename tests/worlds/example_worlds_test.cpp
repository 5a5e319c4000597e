// The example worlds of worlds/ do what their headers say: each through the
// real runner and the real script host, judged from the trace, the summary
// and the walls and items the world lays out. And every one of them, and the
// default world, passes the contract checker.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "example_world.h"

namespace {

// The template world's sink, whose free sides its trips end beside.
constexpr GridCell kTemplateSink{18, 3};

// Each placement becomes its own "--place" pair, so an empty list adds no arguments.
std::vector<std::string> Placing(const std::vector<std::string>& placements) {
  std::vector<std::string> arguments;
  for (const std::string& p : placements) arguments.insert(arguments.end(), {"--place", p});
  return arguments;
}

// The base list is taken by value, so a braced literal can be extended in place and returned.
std::vector<std::string> With(std::vector<std::string> arguments, const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// Stops at the first offending row, so an agent stuck in a wall yields one failure rather than one
// per row.
void ExpectNeverInAWall(const std::vector<TraceRow>& rows, const std::set<GridCell>& walls) {
  for (const TraceRow& r : rows) {
    EXPECT_FALSE(InAWall(r, walls)) << "in a wall at (" << r.x << ", " << r.z << "), t=" << r.t;
    if (InAWall(r, walls)) return;
  }
}

// Fixture cells are added as blocked, so WalkCells and GridSteps route around them like walls.
std::set<GridCell> Blocked(std::set<GridCell> walls, const std::vector<GridCell>& fixtures) {
  walls.insert(fixtures.begin(), fixtures.end());
  return walls;
}

// How long the walk to a fixture took against a shortest path: the first row
// in state, then the first at a side of the fixture in that state.
struct Trip {
  // Index of the first row whose playerState equals the trip's state.
  std::size_t start;
  // Index of the first row at or after start that is still in that state and beside the fixture.
  std::size_t arrived;
};

// The state is compared with == on doubles, which holds because the trace carries small whole
// codes such as 6.
Trip TripTo(const std::vector<TraceRow>& rows, double state, GridCell fixture) {
  const std::size_t start = FirstRow(rows, 0, [&](const TraceRow& r) { return r.playerState == state; });
  const std::size_t arrived =
      FirstRow(rows, start, [&](const TraceRow& r) { return r.playerState == state && AtAny(r, SidesOf(fixture)); });
  return {start, arrived};
}

// The trip took no less than the shortest path allows at this speed (no
// shortcut through a wall) and not much more (no detour): a quarter second
// to think, a frame to start.
void ExpectShortestTrip(const std::vector<TraceRow>& rows, const Trip& trip, double cells, double speed) {
  // Asserting first keeps the indexing below in range. With 14 cells at 2 cells a second the trip
  // must take from 6.95 s to 7.35 s.
  ASSERT_LT(trip.start, rows.size()) << "never set off";
  ASSERT_LT(trip.arrived, rows.size()) << "never arrived";
  ASSERT_GT(cells, 0);
  const double took = rows[trip.arrived].t - rows[trip.start].t;
  EXPECT_GE(took, cells / speed - 0.05) << cells << " cells";
  EXPECT_LE(took, cells / speed + 0.35) << cells << " cells";
}

// Rows are traced with --every 1 over 40 s, long enough for thirst to build, the walk, and the
// drink.
TEST(TemplateWorld, WalksToTheSinkWhenThirstyAndDrinksBesideIt) {
  const SimRun run = RunWorld("template.lua", {"--seconds", "40", "--every", "1"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto& rows = run.rows;
  const Trip trip = TripTo(rows, 6, kTemplateSink);
  ASSERT_LT(trip.arrived, rows.size()) << "never reached the sink";
  EXPECT_GE(rows[trip.start].thirst, 0.5) << "set off before it was thirsty";
  // Greedy steps on an empty floor are a shortest path: 7 + 8 - 1 cells.
  ExpectShortestTrip(rows, trip, 14, 2.0);
  // Searching from the arrival onward finds the first row after arrival where thirst is back to
  // zero.
  const std::size_t quenched = FirstRow(rows, trip.arrived, [](const TraceRow& r) { return r.thirst == 0; });
  ASSERT_LT(quenched, rows.size());
  // The agent must stay beside the sink for the whole drink, not wander off and return.
  for (std::size_t i = trip.arrived; i <= quenched; ++i) EXPECT_TRUE(AtAny(rows[i], SidesOf(kTemplateSink)));
  // Drinking lowers thirst at 0.25 per second, so thirst of 0.6 on arrival takes 2.4 s to reach
  // zero, within 0.1 s.
  EXPECT_NEAR(rows[quenched].t - rows[trip.arrived].t, rows[trip.arrived].thirst / 0.25, 0.1);
}

TEST(TemplateWorld, TakesWhatItStepsOnAndStopsAtWallsItCannotStepAround) {
  // A water item on its greedy way to the sink, at (12, 9).
  const SimRun water = RunWorld("template.lua", With({"--seconds", "20", "--every", "1"}, Placing({"water@12.5,9.5"})));
  ASSERT_EQ(water.exitCode, 0) << water.err;
  // The placed item is the only water counted, so the first row where the count is 0 is the frame
  // it was taken.
  const std::size_t taken = FirstRow(water.rows, 0, [](const TraceRow& r) { return r.water == 0; });
  ASSERT_LT(taken, water.rows.size()) << "the water item was never taken";
  // Taken at row 0 would leave no earlier row to compare thirst against.
  ASSERT_GT(taken, 0u);
  EXPECT_TRUE(At(water.rows[taken], {12, 9}));
  // Taking the item lowers thirst by 0.4, beyond the slower change of a single frame.
  EXPECT_NEAR(water.rows[taken].thirst, water.rows[taken - 1].thirst - 0.4, 0.01);

  // Walls on both greedy steps from the start: it wants to drink and stays.
  const SimRun boxed =
      RunWorld("template.lua", With({"--seconds", "20", "--every", "30"}, Placing({"wall@11.5,10.5", "wall@10.5,9.5"})));
  ASSERT_EQ(boxed.exitCode, 0) << boxed.err;
  for (const TraceRow& r : boxed.rows) EXPECT_TRUE(At(r, {10, 10})) << r.t;
  EXPECT_EQ(boxed.rows.back().playerState, 6);
}

TEST(HouseWorld, TheAgentReachesTheSinkThroughTheDoorwaysAlongAShortestPath) {
  const std::set<GridCell> house = CellsOf(ThingsAfterFirstUpdate("house.lua")["wall"]);
  // The wall count also proves the four door cells are open before the cases close any.
  ASSERT_EQ(house.size(), 35u) << "two walls across the floor less their crossing cell and four doors";
  const std::vector<GridCell> doors{{10, 5}, {5, 10}, {15, 10}, {10, 15}};
  for (const GridCell& door : doors) EXPECT_EQ(house.count(door), 0u);
  const std::vector<GridCell> fixtures{{3, 3}, {18, 3}, {18, 18}};

  struct Case {
    const char* what;
    std::vector<GridCell> closed;
    bool reachable;
  };
  const Case cases[] = {
      {"every door open", {}, true},
      {"the kitchen-bathroom door closed", {{10, 5}}, true},
      {"the kitchen-living room door closed", {{5, 10}}, true},
      {"both doors of the living room closed", {{5, 10}, {10, 15}}, false},
      {"both bathroom doors closed", {{10, 5}, {15, 10}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::set<GridCell> walls = house;
    std::vector<std::string> placements;
    for (const auto& [x, z] : c.closed) {
      walls.insert({x, z});
      placements.push_back("wall@" + std::to_string(x) + ".5," + std::to_string(z) + ".5");
    }
    const SimRun run = RunWorld("house.lua", With({"--seconds", "40", "--every", "1"}, Placing(placements)));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto& rows = run.rows;
    ExpectNeverInAWall(rows, walls);
    // The shortest walk from (5, 15) to a free side of the sink, or -1 when the blocked cells cut
    // every way.
    const double steps = WalkCells(Blocked(walls, fixtures), {5, 15}, SidesOf({18, 3}));
    if (!c.reachable) {
      EXPECT_EQ(steps, -1.0);
      // Playerstate 1 is taken as waiting, and the sink must never be reached.
      EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const TraceRow& r) { return r.playerState == 1; }))
          << "should wait for a way to the sink";
      EXPECT_FALSE(std::any_of(rows.begin(), rows.end(), [](const TraceRow& r) { return AtAny(r, SidesOf({18, 3})); }));
      continue;
    }
    const Trip trip = TripTo(rows, 6, {18, 3});
    // The house agent walks at 2.5 cells a second, faster than the template world's 2.0.
    ExpectShortestTrip(rows, trip, steps, 2.5);
    // At least one row of the trip, from setting off up to but not including arrival, must cover a
    // door cell.
    const bool throughADoor = std::any_of(
        rows.begin() + static_cast<long>(trip.start), rows.begin() + static_cast<long>(trip.arrived),
        [&](const TraceRow& r) {
          const auto covered = CellsCovered(r);
          return std::any_of(covered.begin(), covered.end(),
                             [&](GridCell c) { return std::find(doors.begin(), doors.end(), c) != doors.end(); });
        });
    EXPECT_TRUE(throughADoor);
  }
}

TEST(MazeWorld, SolvesItsMazeToTheSinkByTheShortestWay) {
  const std::set<GridCell> walls = CellsOf(ThingsAfterFirstUpdate("maze.lua")["wall"]);
  // The 201 walls are the layout's own check before any trip is timed.
  ASSERT_EQ(walls.size(), 201u) << "a perfect maze of 10 x 10 rooms, closed by row and column 20";
  const SimRun run = RunWorld("maze.lua", {"--seconds", "60", "--every", "1"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ExpectNeverInAWall(run.rows, walls);
  // Fixture cells are blocked, and the start at (1, 1) must reach a free side of the sink at (1,
  // 19).
  const double steps = WalkCells(Blocked(walls, {{19, 1}, {1, 19}, {19, 19}}), {1, 1}, SidesOf({1, 19}));
  // A walk of more than 40 cells makes the timing test mean something; an open floor would need
  // far fewer.
  EXPECT_GT(steps, 40) << "the maze should not leave a short way";
  ExpectShortestTrip(run.rows, TripTo(run.rows, 6, {1, 19}), steps, 4.0);
}

TEST(MazeWorld, AnotherSeedGrowsAnotherMazeWithEveryCellReachableAndTheFixturesInDeadEnds) {
  const std::set<GridCell> first = CellsOf(ThingsAfterFirstUpdate("maze.lua")["wall"]);
  // Only MAZE_SEED differs between the two layouts, so a different wall set shows the seed drives
  // the maze.
  const std::set<GridCell> second = CellsOf(ThingsAfterFirstUpdate("maze.lua", {"--set", "MAZE_SEED=7"})["wall"]);
  EXPECT_NE(first, second);
  const std::vector<GridCell> fixtures{{19, 1}, {1, 19}, {19, 19}};
  for (const auto& walls : {first, second}) {
    ASSERT_EQ(walls.size(), 201u);
    const std::set<GridCell> blocked = Blocked(walls, fixtures);
    // Every open cell inside 1..20 must be reachable from (1, 1); GridSteps returning -1 marks one
    // that is not.
    for (int x = 1; x <= 20; ++x) {
      for (int z = 1; z <= 20; ++z) {
        if (blocked.count({x, z}) == 0) {
          EXPECT_GE(GridSteps(blocked, {1, 1}, {{x, z}}), 0) << x << "," << z;
        }
      }
    }
    // A fixture in a dead end has exactly one open side inside the floor, so the agent has only
    // one way to stand beside it.
    for (const GridCell& fixture : fixtures) {
      const auto sides = SidesOf(fixture);
      EXPECT_EQ(std::count_if(sides.begin(), sides.end(), [&](GridCell c) {
                  return c.first >= 1 && c.first <= 20 && c.second >= 1 && c.second <= 20 && blocked.count(c) == 0;
                }),
                1);
    }
  }
}

TEST(MazeWorld, AWallInTheCorridorShutsTheWayUntilItIsTakenAwayAgain) {
  // The corridor cell next to the start on the way to the sink: (1, 2) or (2, 1).
  const std::set<GridCell> walls = CellsOf(ThingsAfterFirstUpdate("maze.lua")["wall"]);
  // A perfect maze leaves at least one of the start's two neighbours open; this takes (1, 2) if it
  // has no wall, else (2, 1).
  const GridCell corridor = walls.count({1, 2}) == 0 ? GridCell{1, 2} : GridCell{2, 1};
  const std::string wall = "wall@" + std::to_string(corridor.first) + ".5," + std::to_string(corridor.second) + ".5";
  // The same wall is placed twice, at 0.5 s and at 20 s. The checks below expect the second
  // placement to open the way again.
  const SimRun run = RunWorld("maze.lua", With({"--seconds", "80", "--every", "15"}, Placing({wall + "@0.5", wall + "@20"})));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const TraceRow& r : run.rows) {
    // The first 5 s are left for the agent to notice the way is shut; after that it must be in
    // state 1 until 20 s.
    if (r.t > 5 && r.t < 20) {
      EXPECT_EQ(r.playerState, 1) << "at t=" << r.t << " it should wait";
    }
    if (r.t < 20) {
      EXPECT_TRUE(At(r, {1, 1})) << r.t;
    }
  }
  EXPECT_TRUE(std::any_of(run.rows.begin(), run.rows.end(), [](const TraceRow& r) { return AtAny(r, SidesOf({1, 19})); }))
      << "never reached the sink once the way was open";
}

TEST(ScarcityWorld, TheFridgeRestocksNoFasterThanItsTimeNorMoreThanItsShelfHolds) {
  const SimRun run = RunWorld("scarcity.lua", {"--seconds", "300", "--every", "1"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto& rows = run.rows;
  // Starting lastRestock at 0 means the first restock must also come no earlier than 20 s.
  double lastRestock = 0.0;
  int restocks = 0, eaten = 0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_LE(rows[i].food, 2) << rows[i].t;
    if (rows[i].food > rows[i - 1].food) {
      // The 1e-6 tolerance absorbs rounding in trace times that are sums of frame lengths.
      EXPECT_GE(rows[i].t - lastRestock, 20.0 - 1e-6) << "restocked at " << rows[i].t;
      lastRestock = rows[i].t;
      ++restocks;
    }
    if (rows[i].food < rows[i - 1].food) {
      ++eaten;
      EXPECT_TRUE(AtAny(rows[i], SidesOf({3, 3}))) << "ate away from the fridge's shelf at " << rows[i].t;
      // Each item eaten lowers hunger by 0.35, so it must drop by that much between the two rows.
      EXPECT_NEAR(rows[i].hunger, rows[i - 1].hunger - 0.35, 0.01) << rows[i].t;
    }
  }
  EXPECT_GE(restocks, 10);
  EXPECT_GE(eaten, 10);
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const TraceRow& r) { return r.playerState == 1; }))
      << "with food this scarce the agent should have to wait";
}

TEST(ScarcityWorld, SlowerRestocksLeaveTheAgentHungrier) {
  // Starting at 0, the 10 s run only needs a mean hunger above 0.1. Each slower setting must then
  // beat the one before by more than 0.1.
  double previous = 0.0;
  for (const char* seconds : {"10", "20", "40"}) {
    SCOPED_TRACE(seconds);
    const SimRun run =
        RunWorld("scarcity.lua", {"--seconds", "600", "--summary-csv", "--set", std::string("RESTOCK_SECONDS=") + seconds});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const double hunger = SummaryRow(run.out).at("hunger_mean");
    EXPECT_GT(hunger, previous + 0.1);
    previous = hunger;
  }
}

TEST(CompetingWorld, WithoutCommitmentTheAgentDithersAndStarvesWithItTakesTurns) {
  // EXPECT rather than ASSERT, since gtest's ASSERT macros only compile in functions returning
  // void, and this lambda returns the summary.
  const auto summary = [](const char* margin) {
    const SimRun run =
        RunWorld("competing.lua", {"--seconds", "600", "--summary-csv", "--set", std::string("SWITCH_MARGIN=") + margin});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return SummaryRow(run.out);
  };
  const auto dithering = summary("0");
  const auto committed = summary("0.4");
  EXPECT_GT(dithering.at("goal_switches_per_min"), 20);
  EXPECT_GT(dithering.at("hunger_mean"), 0.8);
  EXPECT_GT(dithering.at("thirst_mean"), 0.8);
  EXPECT_LT(committed.at("goal_switches_per_min"), 3);
  EXPECT_LT(committed.at("hunger_mean"), 0.4);
  EXPECT_LT(committed.at("thirst_mean"), 0.4);
}

TEST(CompetingWorld, OneFridgeServesFoodAndDrinkInTurnWithAChangeOverBetween) {
  const SimRun run = RunWorld("competing.lua", {"--seconds", "120", "--every", "1"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto& rows = run.rows;
  int served = 0;
  // The time a change-over began, or -1 when none is pending since the last serving.
  double changedOver = -1.0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const TraceRow& r = rows[i];
    const TraceRow& before = rows[i - 1];
    const bool hungerFalls = r.hunger < before.hunger, thirstFalls = r.thirst < before.thirst;
    EXPECT_FALSE(hungerFalls && thirstFalls) << "both served at once at " << r.t;
    if (hungerFalls || thirstFalls) {
      ++served;
      EXPECT_TRUE(AtAny(r, SidesOf({6, 10}))) << "served away from the fridge at " << r.t;
      // What is served is the goal at some moment of the frame.
      const double code = hungerFalls ? 5 : 6;
      EXPECT_TRUE(before.playerState == code || r.playerState == code) << r.t;
      // This runs before the change-over update below, so a switch seen in the same frame is
      // measured from the next serving.
      if (changedOver >= 0) {
        EXPECT_GE(r.t - changedOver, 2.0 - 1e-6) << "served before the change-over ended";
      }
      changedOver = -1.0;
    }
    // A switch between two goal codes of 5 or more, other than a switch to 7, starts a
    // change-over. A switch from 5 to 6 between rows at t = 10 and 11 sets 10, so a serving at
    // 11.5 fails.
    if (before.playerState >= 5 && r.playerState >= 5 && before.playerState != r.playerState &&
        r.playerState != 7) {
      changedOver = before.t;
    }
  }
  EXPECT_GT(served, 100);
}

TEST(StressWorld, EveryCellHoldsAnItemOfEachKindWhileTheListsChurnAndTheAgentToursTheFloor) {
  auto things = ThingsAfterFirstUpdate("stress.lua");
  std::set<GridCell> everyFreeCell;
  for (int x = 1; x <= 20; ++x) {
    for (int z = 1; z <= 20; ++z) everyFreeCell.insert({x, z});
  }
  // 400 cells less the 3 fixture cells leaves 397 for each kind.
  for (const GridCell& fixture : {GridCell{3, 3}, GridCell{18, 3}, GridCell{18, 18}}) everyFreeCell.erase(fixture);
  for (const char* kind : {"food", "water", "caffeine"}) {
    SCOPED_TRACE(kind);
    ASSERT_EQ(things[kind].size(), 397u);
    EXPECT_EQ(CellsOf(things[kind]), everyFreeCell);
  }
  const SimRun run = RunWorld("stress.lua", {"--seconds", "120", "--every", "60"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const TraceRow& r : run.rows) {
    // Three kinds of 397 items each make 1191. The total must hold at every traced row however the
    // lists churn.
    EXPECT_EQ(r.food + r.water + r.caffeine, 1191) << r.t;
  }
  const SimRun summary = RunWorld("stress.lua", {"--seconds", "120", "--summary-csv"});
  ASSERT_EQ(summary.exitCode, 0) << summary.err;
  // Walking at least 397 cells equals the number of free cells.
  EXPECT_GE(SummaryRow(summary.out).at("cells_walked"), 397) << "a whole tour of the floor in two minutes";
}

TEST(ExampleWorlds, SlowFramesCostTheSharedAgentNoTime) {
  // Frames of half a second run the same world as frames of 1/60 s: the time
  // of a slow frame is run, not cut.
  const auto summary = [](const char* dt) {
    const SimRun run = RunWorld("house.lua", {"--seconds", "1200", "--dt", dt, "--summary-csv"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return SummaryRow(run.out);
  };
  // 1200 s at 1/60 s against 0.5 s frames: walked cells must agree within 5% and each need's mean
  // within 0.01.
  const auto smooth = summary("0.016666666666666666");
  const auto slow = summary("0.5");
  EXPECT_NEAR(slow.at("cells_walked"), smooth.at("cells_walked"), 0.05 * smooth.at("cells_walked"));
  for (const char* need : {"hunger_mean", "thirst_mean", "tired_mean"}) {
    EXPECT_NEAR(slow.at(need), smooth.at(need), 0.01) << need;
  }
}

// The example worlds walk on the default world's engine: one file, which
// worlds/lib/ links to, not a copy that could drift from it.
TEST(ExampleWorlds, WalkOnTheDefaultWorldsEngine) {
  // std::filesystem::equivalent is true only when both paths resolve to the same file, so a copy
  // fails.
  EXPECT_TRUE(std::filesystem::equivalent(WorldFile("lib/grid.lua"), TENDWELL_SOURCE_DIR "/Data/Scripts/lib/grid.lua"));
}

TEST(ExampleWorlds, EveryWorldAndTheDefaultWorldPassTheContractChecker) {
  std::vector<std::string> worlds;
  for (const auto& entry : std::filesystem::directory_iterator(WorldFile(""))) {
    if (entry.path().extension() == ".lua") worlds.push_back(entry.path().filename());
  }
  // std::binary_search below needs the names sorted.
  std::sort(worlds.begin(), worlds.end());
  for (const char* known : {"competing.lua", "house.lua", "maze.lua", "scarcity.lua", "stress.lua", "template.lua"}) {
    EXPECT_TRUE(std::binary_search(worlds.begin(), worlds.end(), known)) << known;
  }
  for (const std::string& world : worlds) {
    SCOPED_TRACE(world);
    // --check runs each world for 120 s under the contract checker; a pass must also report zero
    // warnings.
    const SimRun run = RunWorld(world, {"--check", "--seconds", "120"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("check passed"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(", 0 warnings\n"), std::string::npos) << run.out;
  }
  // Without --script, RunSim runs the default world.
  const SimRun defaultWorld = RunSim({"--check", "--seconds", "120"});
  EXPECT_EQ(defaultWorld.exitCode, 0) << defaultWorld.err;
  EXPECT_NE(defaultWorld.out.find("check passed"), std::string::npos) << defaultWorld.out;
}

}  // namespace
