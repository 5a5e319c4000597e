// How the default world's agent plans: far beds reached in time, deadlines
// before rival needs, meals that stop at 0, uses that a far placement does not
// cut short, caffeine without a threshold to turn back at, honest state codes,
// real time on slow frames and paths that do not run in an L. Real script,
// real host, through tendwell-sim; judged from the trace.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "support/world_sim.h"

namespace {

constexpr double kCollapsed = 2;
constexpr double kWaiting = 1;
constexpr double kDeferring = 3;
constexpr double kFood = 5;
constexpr double kRest = 7;

std::string Needs(double hungerLevel, double thirstLevel, double tiredLevel) {
  return WorldThen("hunger, thirst, tired = " + std::to_string(hungerLevel) + ", " + std::to_string(thirstLevel) +
                   ", " + std::to_string(tiredLevel));
}

std::string Placed(const char* kind, GridCell cell, const std::string& when = "") {
  return std::string(kind) + "@" + std::to_string(cell.first) + ".5," + std::to_string(cell.second) + ".5" + when;
}

void AddPlacements(std::vector<std::string>& arguments, const std::vector<std::string>& placements) {
  for (const std::string& place : placements) {
    arguments.push_back("--place");
    arguments.push_back(place);
  }
}

// Corridors one cell wide: the bed is 91 steps from the start and more than
// 100 from the fridge and the sink (the maze of docs/default-world.md).
std::vector<std::string> FarBedMaze() {
  struct Row {
    int z, fromX, toX;
  };
  constexpr Row kRows[] = {{9, 2, 20}, {11, 1, 19}, {13, 2, 20}, {15, 1, 19}, {17, 2, 20}};
  std::vector<std::string> walls;
  for (const Row& row : kRows) {
    for (int x = row.fromX; x <= row.toX; ++x) walls.push_back(Placed("wall", {x, row.z}));
  }
  return walls;
}

int Collapses(const std::vector<TraceRow>& rows) {
  int count = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].playerState == kCollapsed && (i == 0 || rows[i - 1].playerState != kCollapsed)) ++count;
  }
  return count;
}

bool SleptInTheBed(const std::vector<TraceRow>& rows) {
  return std::any_of(rows.begin(), rows.end(),
                     [](const TraceRow& r) { return AtAny(r, SidesOf(kBed)) && r.tired < 0.05; });
}

TEST(WorldPlans, SetsOutForAFarBedInTimeAndNeverCollapses) {
  std::vector<std::string> arguments{"--seconds", "1200", "--every", "15"};
  AddPlacements(arguments, FarBedMaze());
  const SimRun run = RunSim(arguments);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(run.rows.size(), 4800u);
  EXPECT_EQ(Collapses(run.rows), 0);
  EXPECT_TRUE(SleptInTheBed(run.rows));
  // Everything can be reached, so it never says otherwise, and it arrives at
  // the bed with tiredness to spare.
  for (const TraceRow& r : run.rows) {
    EXPECT_NE(r.playerState, kWaiting) << r.t;
    if (AtAny(r, SidesOf(kBed))) {
      EXPECT_LT(r.tired, 0.95) << r.t;
    }
  }
}

// The walk to the far bed takes most of a glass's 60 s: it sets out straight
// from a drink and a meal, not after waiting for the deadline, so thirst is
// short of 1 on every arrival (it was at 1 on every one).
TEST(WorldPlans, LeavesForAFarBedStraightAfterDrinkingAndArrivesShortOfThirst) {
  std::vector<std::string> arguments{"--seconds", "700", "--every", "15"};
  AddPlacements(arguments, FarBedMaze());
  const SimRun run = RunSim(arguments);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  int arrivals = 0;
  for (std::size_t i = 1; i < run.rows.size(); ++i) {
    if (AtAny(run.rows[i], SidesOf(kBed)) && !AtAny(run.rows[i - 1], SidesOf(kBed))) {
      ++arrivals;
      EXPECT_LT(run.rows[i].thirst, 0.95) << "arrived at " << run.rows[i].t;
    }
  }
  EXPECT_GE(arrivals, 5);
}

TEST(WorldPlans, FreedWithEveryNeedHighItRestsBeforeItCollapses) {
  // Walled in until 5 s, hunger and thirst full and tiredness high: eating
  // and drinking first would run it into a collapse on the way to the bed.
  for (const double tiredLevel : {0.8, 0.85, 0.9}) {
    SCOPED_TRACE(tiredLevel);
    std::vector<std::string> arguments{"--seconds", "90", "--every", "6"};
    AddPlacements(arguments, {Placed("wall", {9, 10}), Placed("wall", {11, 10}), Placed("wall", {10, 9}), Placed("wall", {10, 11}),
                              Placed("wall", {9, 10}, "@5")});
    const SimRun run = RunSim(arguments, Needs(1, 1, tiredLevel));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Collapses(run.rows), 0);
    EXPECT_TRUE(SleptInTheBed(run.rows));
    const TraceRow& last = run.rows.back();
    EXPECT_LT(std::max(last.hunger, last.thirst), 0.9) << "it should have eaten and drunk by then";
  }
}

TEST(WorldPlans, StopsEatingAnItemAtZeroAndLeavesTheRest) {
  for (const bool food : {true, false}) {
    SCOPED_TRACE(food ? "food" : "water");
    // Portions of 0.8, placed once the first Update has read them, are more
    // than the agent eats at once.
    const SimRun run = RunSim({"--seconds", "30", "--every", "1", "--set", "PORTION=0.8", "--place",
                               Placed(food ? "food" : "water", {12, 10}, "@0.5")},
                              food ? Needs(0.3, 0, 0) : Needs(0, 0.3, 0));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto& rows = run.rows;
    const std::size_t arrived = FirstRow(rows, 0, [](const TraceRow& r) { return At(r, {12, 10}); });
    ASSERT_LT(arrived, rows.size()) << "never went to the item";
    const std::size_t done = FirstRow(rows, arrived, [&](const TraceRow& r) {
      return (food ? r.hunger : r.thirst) < 1e-9;
    });
    ASSERT_LT(done, rows.size()) << "the need never reached 0";
    // The use ends in the frame the need reaches 0 (its state shows a frame
    // more, until the next decision), and the item stays.
    ASSERT_LT(done + 1, rows.size());
    EXPECT_NE(rows[done + 1].playerState, food ? kFood : 6.0) << rows[done + 1].t;
    // It stays until the next errand, which may take the rest.
    std::size_t i = done;
    for (; i < rows.size() && (i <= done + 1 || rows[i].playerState < kFood); ++i) {
      EXPECT_EQ(food ? rows[i].food : rows[i].water, 1) << rows[i].t;
    }
    EXPECT_GT(i, done + 60) << "rested under a second";
  }
}

TEST(WorldPlans, APlacementFarOffDoesNotCutADrinkShort) {
  // Thirsty and rather hungry, it reaches the sink after 4 to 6 s and
  // drinks for about 2.5 s; something lands in the far corner meanwhile.
  for (const char* kind : {"wall", "food", "water", "caffeine"}) {
    for (const char* when : {"@4.6", "@5.4", "@6.2", "@7", "@7.8"}) {
      SCOPED_TRACE(std::string(kind) + when);
      const SimRun run = RunSim({"--seconds", "12", "--every", "1", "--place", Placed(kind, {1, 20}, when)},
                                Needs(0.6, 0.9, 0.3));
      ASSERT_EQ(run.exitCode, 0) << run.err;
      const auto& rows = run.rows;
      const std::size_t drinking =
          FirstRow(rows, 0, [](const TraceRow& r) { return AtAny(r, SidesOf(kSink)) && r.playerState == 6; });
      ASSERT_LT(drinking, rows.size());
      const std::size_t left = FirstRow(rows, drinking, [](const TraceRow& r) { return !AtAny(r, SidesOf(kSink)); });
      ASSERT_LT(left, rows.size()) << "never left the sink";
      EXPECT_LT(rows[left - 1].thirst, 0.02) << "left at t=" << rows[left].t;
    }
  }
}

TEST(WorldPlans, NeverTurnsBackNearCaffeineWhateverItsTiredness) {
  // Caffeine a cell away, on the side away from the bed: whatever it goes
  // for first, it goes straight.
  for (const double tiredLevel : {0.42, 0.46, 0.48, 0.49, 0.5, 0.51, 0.53, 0.56, 0.6}) {
    SCOPED_TRACE(tiredLevel);
    const SimRun run = RunSim({"--seconds", "40", "--every", "1", "--place", Placed("caffeine", {9, 10})},
                              Needs(0, 0, tiredLevel));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto& rows = run.rows;
    // Up to the first use: caffeine taken or the bed reached.
    const std::size_t used = FirstRow(rows, 0, [](const TraceRow& r) {
      return r.caffeine == 0 || AtAny(r, SidesOf(kBed));
    });
    ASSERT_LT(used, rows.size()) << "used nothing";
    double lastX = 0, lastZ = 0;
    for (std::size_t i = 1; i <= used; ++i) {
      const double dx = rows[i].x - rows[i - 1].x;
      const double dz = rows[i].z - rows[i - 1].z;
      if (dx == 0 && dz == 0) continue;
      EXPECT_GE(dx * lastX + dz * lastZ, 0.0) << "turned back at t=" << rows[i].t;
      lastX = dx;
      lastZ = dz;
    }
  }
}

TEST(WorldPlans, TakesCaffeineWhenTheBedIsFarOrThereIsEatingToDoFirst) {
  struct Case {
    const char* what;
    double hungerLevel, tiredLevel;
    bool maze;
  };
  const Case cases[] = {
      {"far bed", 0.2, 0.5, true},
      {"hungry", 0.8, 0.7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> arguments{"--seconds", "30", "--every", "1", "--place", Placed("caffeine", {9, 10})};
    if (c.maze) AddPlacements(arguments, FarBedMaze());
    const SimRun run = RunSim(arguments, Needs(c.hungerLevel, 0.1, c.tiredLevel));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto& rows = run.rows;
    const std::size_t taken = FirstRow(rows, 0, [](const TraceRow& r) { return r.caffeine == 0; });
    ASSERT_LT(taken, rows.size()) << "caffeine was not taken";
    ASSERT_GT(taken, 0u);
    EXPECT_LT(rows[taken].t, 5.0);
    EXPECT_LT(rows[taken].tired, rows[taken - 1].tired - 0.3);
    // Then on to what it stayed up for: food, not the bed.
    const std::size_t next = FirstRow(rows, taken + 1, [](const TraceRow& r) { return r.playerState >= kFood; });
    ASSERT_LT(next, rows.size());
    if (!c.maze) {
      EXPECT_EQ(rows[next].playerState, kFood);
    }
  }
}

TEST(WorldPlans, SaysDeferringWhenHelpIsInReachAndWaitingOnlyWhenItIsNot) {
  struct Case {
    const char* what;
    std::vector<std::string> walls;
    double shown, never;
  };
  const Case cases[] = {
      {"open floor", {}, kDeferring, kWaiting},
      {"walled in", {Placed("wall", {9, 10}), Placed("wall", {11, 10}), Placed("wall", {10, 9}), Placed("wall", {10, 11})},
       kWaiting, kDeferring},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Somewhat tired and nothing else: to an agent that sets out only for
    // a walk that saves 0.035 urgency a second, the bed is not worth it yet.
    std::vector<std::string> arguments{"--seconds", "10", "--every", "6", "--set", "ACT_RATE=0.035"};
    AddPlacements(arguments, c.walls);
    const SimRun run = RunSim(arguments, Needs(0, 0, 0.52));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(std::any_of(run.rows.begin(), run.rows.end(), [&](const TraceRow& r) { return r.playerState == c.shown; }));
    for (const TraceRow& r : run.rows) EXPECT_NE(r.playerState, c.never) << r.t;
  }
}

TEST(WorldPlans, SlowFramesKeepTheWorldInRealTime) {
  const SimRun smooth = RunSim({"--seconds", "60", "--every", "300"});
  ASSERT_EQ(smooth.exitCode, 0) << smooth.err;
  ASSERT_EQ(smooth.rows.size(), 12u);
  for (const char* dt : {"0.25", "1", "5"}) {
    SCOPED_TRACE(dt);
    const int every = static_cast<int>(std::lround(5.0 / std::stod(dt)));
    const SimRun slow = RunSim({"--seconds", "60", "--dt", dt, "--every", std::to_string(every)});
    ASSERT_EQ(slow.exitCode, 0) << slow.err;
    ASSERT_EQ(slow.rows.size(), smooth.rows.size());
    for (std::size_t i = 0; i < slow.rows.size(); ++i) {
      const TraceRow& a = slow.rows[i];
      const TraceRow& b = smooth.rows[i];
      EXPECT_NEAR(a.t, b.t, 1e-6);
      // A use that starts a look (0.25 s) earlier or later shows as a
      // difference of a tenth in a row taken during it.
      if (a.playerState >= kFood || b.playerState >= kFood) continue;
      EXPECT_NEAR(a.hunger, b.hunger, 0.03) << a.t;
      EXPECT_NEAR(a.thirst, b.thirst, 0.03) << a.t;
      EXPECT_NEAR(a.tired, b.tired, 0.03) << a.t;
    }
  }
}

TEST(WorldPlans, WalksStraightAndNeverCutsACorner) {
  // The sink's nearest side is 7 cells across and 7 down: a straight walk.
  const SimRun open = RunSim({"--seconds", "8", "--every", "1"}, Needs(0, 0.9, 0));
  ASSERT_EQ(open.exitCode, 0) << open.err;
  const std::size_t arrived = FirstRow(open.rows, 0, [](const TraceRow& r) { return AtAny(r, SidesOf(kSink)); });
  ASSERT_LT(arrived, open.rows.size());
  EXPECT_LT(open.rows[arrived].t, 7 * std::sqrt(2.0) / WalkingSpeed(open.rows) + 0.2)
      << "an L-shaped walk of 14 steps";

  // A wall along the diagonal x + z = 19 shuts the fridge off from the
  // agent, corner to corner: only a cut corner would get through.
  std::set<GridCell> walls;
  std::vector<std::string> arguments{"--seconds", "40", "--every", "1"};
  for (int x = 1; x <= 18; ++x) walls.insert({x, 19 - x});
  for (const GridCell& cell : walls) AddPlacements(arguments, {Placed("wall", cell)});
  const SimRun run = RunSim(arguments, Needs(0.9, 0, 0));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const TraceRow& r : run.rows) {
    EXPECT_GE(r.x + r.z, 20.0 - 1e-6) << "crossed the diagonal at t=" << r.t;
    for (const GridCell& cell : CellsCovered(r)) EXPECT_EQ(walls.count(cell), 0u) << r.t;
  }
  EXPECT_GT(run.rows.back().hunger, 0.9) << "ate, so it got through";
}

// The default agent tops its needs up as often as that lowers their
// urgency, so it walks most of the hour, as the reference search does; one
// that waits until a walk saves 0.035 urgency a second rests between errands.
TEST(WorldPlans, ADeferringAgentSpendsLessThanAThirdOfAnHourWalkingOnTheOpenFloor) {
  const SimRun run = RunSim({"--seconds", "3600", "--dt", "0.05", "--every", "1", "--set", "ACT_RATE=0.035"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto& rows = run.rows;
  ASSERT_EQ(rows.size(), 72000u);
  std::size_t moving = 0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (rows[i].x != rows[i - 1].x || rows[i].z != rows[i - 1].z) ++moving;
  }
  EXPECT_LT(static_cast<double>(moving) / static_cast<double>(rows.size() - 1), 0.3);
  EXPECT_EQ(Collapses(rows), 0);
}

TEST(WorldPlans, AChainShowsTheNeedOfTheStopItWalksToAndItsFirstStopIsNotCutShort) {
  // Thirst at 1 and too tired to drink first: the bed must come first, then
  // the sink. The label is the stop's: rest on the way to the bed and in it,
  // drink after; the sleep it planned is slept, not cut short at the bed for
  // the thirst it already weighed.
  const SimRun run = RunSim({"--seconds", "25", "--every", "1"}, Needs(0.2, 1, 0.85));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto& rows = run.rows;
  const std::size_t atBed = FirstRow(rows, 0, [](const TraceRow& r) { return AtAny(r, SidesOf(kBed)); });
  ASSERT_LT(atBed, rows.size()) << "never reached the bed";
  const std::size_t leftBed = FirstRow(rows, atBed, [](const TraceRow& r) { return !AtAny(r, SidesOf(kBed)); });
  ASSERT_LT(leftBed, rows.size()) << "never left the bed";
  EXPECT_LT(rows[leftBed - 1].tired, 0.05) << "left the bed at t=" << rows[leftBed].t;
  const std::size_t drinking = FirstRow(rows, leftBed, [](const TraceRow& r) { return r.thirst < 0.95; });
  ASSERT_LT(drinking, rows.size()) << "never drank";
  EXPECT_TRUE(AtAny(rows[drinking], SidesOf(kSink)));
  for (std::size_t i = 5; i < leftBed - 1; ++i) EXPECT_EQ(rows[i].playerState, 7) << rows[i].t;
  for (std::size_t i = leftBed; i < drinking; ++i) EXPECT_EQ(rows[i].playerState, 6) << rows[i].t;
}

TEST(WorldPlans, WithNoRestInReachItEatsAndDrinksLastThingBeforeTheCollapse) {
  // The bed walled off and no caffeine: a collapse at about 30 s cannot be
  // avoided, so the agent tops up hunger and thirst just before it rather
  // than waking to needs that rose all the while.
  std::vector<std::string> arguments{"--seconds", "40", "--every", "1"};
  AddPlacements(arguments, {Placed("wall", {17, 18}), Placed("wall", {18, 17}), Placed("wall", {19, 18}),
                            Placed("wall", {18, 19})});
  const SimRun run = RunSim(arguments, Needs(0.2, 0.4, 0.8));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::size_t collapsed = FirstRow(run.rows, 0, [](const TraceRow& r) { return r.playerState == kCollapsed; });
  ASSERT_LT(collapsed, run.rows.size()) << "the collapse cannot be avoided";
  ASSERT_GT(collapsed, 0u);
  const TraceRow& before = run.rows[collapsed - 1];
  EXPECT_LT(before.hunger, 0.25) << "collapsed at t=" << before.t;
  EXPECT_LT(before.thirst, 0.25) << "collapsed at t=" << before.t;
  EXPECT_NE(before.playerState, kFood) << "collapsed while still eating";
}

TEST(WorldPlans, SealedInWithCaffeineItLosesNoPartOfADoseToTheFloor) {
  // A room of 3 x 3 cells with four doses and nothing else: each dose buys
  // time until the collapse only by the tiredness it takes off, so none is
  // taken while tiredness is under the dose's relief (0.35).
  std::vector<std::string> arguments{"--seconds", "300", "--every", "1"};
  for (int i = 8; i <= 12; ++i) {
    AddPlacements(arguments, {Placed("wall", {i, 8}), Placed("wall", {i, 12})});
    if (i > 8 && i < 12) AddPlacements(arguments, {Placed("wall", {8, i}), Placed("wall", {12, i})});
  }
  AddPlacements(arguments, {Placed("caffeine", {9, 9}), Placed("caffeine", {11, 11}), Placed("caffeine", {9, 11}),
                            Placed("caffeine", {11, 9})});
  const SimRun run = RunSim(arguments, Needs(0, 0, 0.1));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  int doses = 0;
  for (std::size_t i = 1; i < run.rows.size(); ++i) {
    if (run.rows[i].caffeine >= run.rows[i - 1].caffeine) continue;
    ++doses;
    EXPECT_GE(run.rows[i - 1].tired, 0.345) << "dose at t=" << run.rows[i].t;
  }
  EXPECT_GE(doses, 3);
}

}  // namespace
