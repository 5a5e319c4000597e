// How the default world's agent finds its way: around walls, after the world
// changes, between equal targets and when shut in. Real script, real host,
// through tendwell-sim; outcomes read from the trace.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "support/world_sim.h"

namespace {

const std::string kThirsty = WorldThen("hunger, thirst, tired = 0, 0.9, 0");

// A wall across the floor at z = 6 from x = 3 to 20: the way to the sink is
// through the gap at x = 1..2.
std::set<GridCell> WallLine() {
  std::set<GridCell> walls;
  for (int x = 3; x <= 20; ++x) walls.insert({x, 6});
  return walls;
}

std::vector<std::string> PlaceWalls(const std::set<GridCell>& walls, const std::string& when) {
  std::vector<std::string> arguments;
  for (const auto& [x, z] : walls) {
    arguments.push_back("--place");
    arguments.push_back("wall@" + std::to_string(x) + ".5," + std::to_string(z) + ".5" + when);
  }
  return arguments;
}

std::set<GridCell> WithFixtures(std::set<GridCell> blocked) {
  blocked.insert({kFridge, kSink, kBed});
  return blocked;
}

void ExpectNeverOnAWall(const std::vector<TraceRow>& rows, const std::set<GridCell>& walls, double from) {
  for (const TraceRow& r : rows) {
    if (r.t < from) continue;
    for (const GridCell& cell : CellsCovered(r)) {
      EXPECT_EQ(walls.count(cell), 0u) << "on the wall at " << cell.first << "," << cell.second
                                       << " at t=" << r.t;
    }
  }
}

TEST(WorldPaths, WalksAroundAWallLineToItsTargetAlongAShortestPath) {
  const std::set<GridCell> walls = WallLine();
  std::vector<std::string> arguments{"--seconds", "25", "--every", "1"};
  const auto placements = PlaceWalls(walls, "");
  arguments.insert(arguments.end(), placements.begin(), placements.end());
  const SimRun run = RunSim(arguments, kThirsty);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto& rows = run.rows;
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front().walls, 18);

  ExpectNeverOnAWall(rows, walls, 0.0);
  const std::size_t arrived =
      FirstRow(rows, 0, [](const TraceRow& r) { return AtAny(r, SidesOf(kSink)) && r.playerState == 6; });
  ASSERT_LT(arrived, rows.size()) << "never reached the sink";
  // Within half a cell of the wall's row, the agent can only be in the gap.
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                          [](const TraceRow& r) { return r.x <= 2.0 && std::abs(r.z - 6.0) < 0.5; }))
      << "did not go through the gap";

  const int steps = GridSteps(WithFixtures(walls), kAgentStart, SidesOf(kSink));
  ASSERT_GT(steps, 0);
  const double speed = WalkingSpeed(rows);
  ASSERT_GT(speed, 0.5);
  EXPECT_LE(rows[arrived].t, steps / speed + 0.1) << steps << " steps at " << speed << " cells/s";
  // It drinks there.
  EXPECT_TRUE(std::any_of(rows.begin() + static_cast<long>(arrived), rows.end(),
                          [](const TraceRow& r) { return AtAny(r, SidesOf(kSink)) && r.thirst < 0.05; }));
}

TEST(WorldPaths, RePlansAtOnceWhenAWallIsPlacedAcrossItsPath) {
  const std::set<GridCell> walls = WallLine();
  constexpr double kWhen = 1.0;
  std::vector<std::string> arguments{"--seconds", "25", "--every", "1"};
  const auto placements = PlaceWalls(walls, "@1");
  arguments.insert(arguments.end(), placements.begin(), placements.end());
  const SimRun run = RunSim(arguments, kThirsty);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "") << "a wall was refused";
  const auto& rows = run.rows;

  const std::size_t placed = FirstRow(rows, 0, [](const TraceRow& r) { return r.walls > 0; });
  ASSERT_LT(placed, rows.size());
  ASSERT_GE(placed, 1u);
  EXPECT_EQ(rows[placed].walls, 18);
  EXPECT_NEAR(rows[placed].t, kWhen, 0.02);
  const TraceRow& before = rows[placed - 1];
  ASSERT_NE(before.playerState, 0) << "the agent should be on its way when the wall goes up";
  ExpectNeverOnAWall(rows, walls, kWhen);

  const std::size_t arrived = FirstRow(
      rows, placed, [](const TraceRow& r) { return AtAny(r, SidesOf(kSink)) && r.playerState == 6; });
  ASSERT_LT(arrived, rows.size()) << "never reached the sink";
  // From the cells it was between, at most one step more than a shortest path.
  int steps = 0;
  for (const GridCell& cell : CellsCovered(before)) {
    steps = std::max(steps, GridSteps(WithFixtures(walls), cell, SidesOf(kSink)));
  }
  const double speed = WalkingSpeed(rows);
  EXPECT_LE(rows[arrived].t - before.t, (steps + 1) / speed + 0.1) << steps << " steps at " << speed;
}

TEST(WorldPaths, LongFramesKeepRealTimeAndTakeTheSameWayAroundWalls) {
  // Two-second frames, like the first frame after a slow start-up, against
  // ordinary ones: the same walk around the wall line, at the same pace.
  const std::set<GridCell> walls = WallLine();
  const auto placements = PlaceWalls(walls, "");
  auto run = [&](const char* dt) {
    std::vector<std::string> arguments{"--seconds", "30", "--dt", dt, "--every", "1"};
    arguments.insert(arguments.end(), placements.begin(), placements.end());
    return RunSim(arguments, kThirsty);
  };
  const SimRun slow = run("2");
  const SimRun smooth = run("0.05");
  ASSERT_EQ(slow.exitCode, 0) << slow.err;
  ASSERT_EQ(smooth.exitCode, 0) << smooth.err;
  ASSERT_EQ(slow.rows.size(), 15u);
  ExpectNeverOnAWall(slow.rows, walls, 0.0);
  const double speed = WalkingSpeed(smooth.rows);
  for (std::size_t i = 1; i < slow.rows.size(); ++i) {
    const TraceRow& a = slow.rows[i - 1];
    const TraceRow& b = slow.rows[i];
    EXPECT_LE(std::hypot(b.x - a.x, b.z - a.z), speed * 2.0 + 1e-6) << b.t;
  }
  // The first row at the sink with less thirst than the row before: with
  // two-second rows the agent may have drunk up and gone by the next one.
  auto drankAt = [](const std::vector<TraceRow>& rows) {
    for (std::size_t i = 1; i < rows.size(); ++i) {
      if (AtAny(rows[i], SidesOf(kSink)) && rows[i].thirst < rows[i - 1].thirst) return rows[i].t;
    }
    return -1.0;
  };
  // A path through the wall would get there seconds sooner.
  ASSERT_GT(drankAt(smooth.rows), 0.0) << "never drank";
  EXPECT_NEAR(drankAt(slow.rows), drankAt(smooth.rows), 2.0);
}

TEST(WorldPaths, RePlansWhenItsTargetIsRemoved) {
  // The water is the nearer drink until it is taken away again at 0.5 s.
  const SimRun run = RunSim({"--seconds", "15", "--every", "1", "--place", "water@6.5,10.5", "--place",
                             "water@6.5,10.5@0.5"},
                            kThirsty);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto& rows = run.rows;
  const std::size_t removed = FirstRow(rows, 0, [](const TraceRow& r) { return r.water == 0; });
  ASSERT_LT(removed, rows.size());
  ASSERT_GE(removed, 1u);
  EXPECT_LT(rows[removed - 1].x, 10.0) << "was not heading for the water";

  const std::size_t arrived =
      FirstRow(rows, removed, [](const TraceRow& r) { return AtAny(r, SidesOf(kSink)); });
  ASSERT_LT(arrived, rows.size()) << "never went to the sink";
  int steps = 0;
  for (const GridCell& cell : CellsCovered(rows[removed - 1])) {
    steps = std::max(steps, GridSteps(WithFixtures({}), cell, SidesOf(kSink)));
  }
  EXPECT_LE(rows[arrived].t - rows[removed - 1].t, (steps + 1) / WalkingSpeed(rows) + 0.1);
}

TEST(WorldPaths, DoesNotDitherBetweenTwoEqualTargets) {
  // Two water items four steps either side; walls placed far off while it
  // walks make it weigh its choice again.
  const SimRun run = RunSim({"--seconds", "6", "--every", "1", "--place", "water@6.5,10.5", "--place",
                             "water@14.5,10.5", "--place", "wall@1.5,20.5@0.3", "--place", "wall@20.5,20.5@0.7",
                             "--place", "wall@1.5,1.5@1.1", "--place", "wall@20.5,19.5@1.5"},
                            WorldThen("hunger, thirst, tired = 0, 0.8, 0"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto& rows = run.rows;
  const std::size_t drunk = FirstRow(rows, 0, [](const TraceRow& r) { return r.water < 2; });
  ASSERT_LT(drunk, rows.size()) << "neither water was used";
  EXPECT_EQ(rows[drunk].water, 1);
  EXPECT_TRUE(At(rows[drunk - 1], {6, 10}) || At(rows[drunk - 1], {14, 10}));

  int direction = 0;
  for (std::size_t i = 1; i < drunk; ++i) {
    EXPECT_EQ(rows[i].z, 10.0) << rows[i].t;
    const double dx = rows[i].x - rows[i - 1].x;
    if (dx == 0.0) continue;
    const int sign = dx > 0 ? 1 : -1;
    if (direction == 0) direction = sign;
    EXPECT_EQ(sign, direction) << "turned round at t=" << rows[i].t;
  }
  EXPECT_NE(direction, 0);
  // Four steps and a drink, with no time lost on the way.
  const std::size_t arrived = FirstRow(rows, 0, [](const TraceRow& r) { return At(r, {6, 10}) || At(r, {14, 10}); });
  EXPECT_LE(rows[arrived].t, 4 / WalkingSpeed(rows) + 0.1);
}

TEST(WorldPaths, WaitsWhenWalledInAndResumesWhenAWallIsRemoved) {
  const SimRun run = RunSim({"--seconds", "70", "--every", "30", "--place", "wall@9.5,10.5", "--place",
                             "wall@11.5,10.5", "--place", "wall@10.5,9.5", "--place", "wall@10.5,11.5",
                             "--place", "wall@11.5,10.5@40"});
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  const auto& rows = run.rows;
  bool waited = false;
  for (const TraceRow& r : rows) {
    if (r.t > 40.0) break;
    EXPECT_TRUE(At(r, kAgentStart)) << r.t;
    EXPECT_EQ(r.walls, 4);
    EXPECT_TRUE(r.playerState == 0 || r.playerState == 1) << r.playerState << " at t=" << r.t;
    waited = waited || r.playerState == 1;
  }
  EXPECT_TRUE(waited);

  const std::size_t freed = FirstRow(rows, 0, [](const TraceRow& r) { return r.walls == 3; });
  ASSERT_LT(freed, rows.size());
  EXPECT_NEAR(rows[freed].t, 40.5, 0.01);
  const double thirstThen = rows[freed].thirst;
  EXPECT_GT(thirstThen, 0.5);
  EXPECT_TRUE(std::any_of(rows.begin() + static_cast<long>(freed), rows.end(),
                          [](const TraceRow& r) { return AtAny(r, SidesOf(kSink)) && r.thirst < 0.3; }))
      << "did not go to drink once let out";
}

TEST(WorldPaths, ReckonsADiagonalWalkAsItWalksIt) {
  // Water 5 cells straight ahead, and water 3 diagonal steps away (4.24
  // cells walked, 6 grid steps): the nearer walk is the diagonal one.
  const SimRun run = RunSim({"--seconds", "3", "--every", "1", "--place", "water@15.5,10.5", "--place", "water@13.5,13.5"},
                            kThirsty);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::size_t arrived =
      FirstRow(run.rows, 0, [](const TraceRow& r) { return At(r, {13, 13}) || At(r, {15, 10}); });
  ASSERT_LT(arrived, run.rows.size()) << "reached neither";
  EXPECT_TRUE(At(run.rows[arrived], {13, 13}));
  EXPECT_LT(run.rows[arrived].t, 3 * std::sqrt(2.0) / 2.5 + 0.3);
  EXPECT_LT(run.rows.back().thirst, 0.6) << "drank there";
}

}  // namespace
