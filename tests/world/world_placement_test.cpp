// Placing things in the default world: refusals with one reason each, and
// placing a kind again to remove it. Real script, real host, via tendwell-sim.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/world_sim.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(WorldPlacement, RefusesPlacementsOnFixturesOffTheFloorAndUnderTheAgentWithOneLineEach) {
  struct Case {
    const char* place;
    const char* call;    // how the refusal names the call
    const char* reason;  // a word of its reason
  };
  const Case cases[] = {
      {"wall@3.5,3.5", "AddWall(3.5, 3.5)", "fridge"},
      {"food@18.2,3.9", "AddFood(18.2, 3.9)", "sink"},
      {"water@18.5,18.5", "AddWater(18.5, 18.5)", "bed"},
      {"water@0.4,5.5", "AddWater(0.4, 5.5)", "off the floor"},
      {"caffeine@21,5", "AddCaffeine(21, 5)", "off the floor"},
      {"food@5.5,-0.5", "AddFood(5.5, -0.5)", "off the floor"},
      {"wall@10.5,10.5", "AddWall(10.5, 10.5)", "agent"},
      {"wall@5.5,5.5@0.1", "AddWall(5.5, 5.5)", "food"},    // on the food placed below
      {"food@8.5,8.5@0.1", "AddFood(8.5, 8.5)", "wall"},    // on the wall placed below
      {"water@5.9,5.1@0.2", "AddWater(5.9, 5.1)", "food"},  // an item on an item
  };
  std::vector<std::string> arguments{"--seconds", "1", "--every", "60", "--place", "food@5.5,5.5", "--place",
                                     "wall@8.5,8.5"};
  for (const Case& c : cases) {
    arguments.push_back("--place");
    arguments.push_back(c.place);
  }
  const SimRun run = RunSim(arguments);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(run.rows.size(), 1u) << run.out;
  const TraceRow& row = run.rows.back();
  EXPECT_EQ(row.food, 1);
  EXPECT_EQ(row.water, 0);
  EXPECT_EQ(row.caffeine, 0);
  EXPECT_EQ(row.walls, 1);

  // The script's console lines reach standard error; one per refusal.
  // The runner places in order of time, and the cases are in that order.
  const std::vector<std::string> lines = Lines(run.err);
  ASSERT_EQ(lines.size(), std::size(cases)) << run.err;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const Case& c = cases[i];
    EXPECT_EQ(line.find(c.call), 0u) << line;
    EXPECT_NE(line.find("refused"), std::string::npos) << line;
    EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    EXPECT_LT(line.size(), 80u) << line;
  }
}

TEST(WorldPlacement, PlacingAKindAgainOnItsCellRemovesIt) {
  const SimRun run = RunSim({"--seconds", "3", "--every", "30", "--place", "wall@12.5,12.5", "--place",
                             "food@4.5,15.5", "--place", "wall@12.1,12.9@1", "--place", "food@4.99,15.01@2"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // A row shows the world after its frame, whose start is one frame earlier.
  ASSERT_EQ(run.rows.size(), 6u);
  for (const TraceRow& r : run.rows) {
    EXPECT_EQ(r.walls, r.t <= 1.0 ? 1 : 0) << r.t;
    EXPECT_EQ(r.food, r.t <= 2.0 ? 1 : 0) << r.t;
  }
}

TEST(WorldPlacement, AWallIsRefusedOnEveryCellTheAgentCoversWhileItSteps) {
  // At 0.1 s the thirsty agent is on its first step from (10, 10), maybe a
  // diagonal one; walls on the nine cells around it are refused exactly where
  // its box is.
  std::vector<std::string> arguments{"--seconds", "0.5", "--every", "1"};
  for (int x = 9; x <= 11; ++x) {
    for (int z = 9; z <= 11; ++z) {
      arguments.push_back("--place");
      arguments.push_back("wall@" + std::to_string(x) + ".5," + std::to_string(z) + ".5@0.1");
    }
  }
  const SimRun run = RunSim(arguments, WorldThen("hunger, thirst, tired = 0, 0.9, 0"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::size_t placed = FirstRow(run.rows, 0, [](const TraceRow& r) { return r.walls > 0; });
  ASSERT_LT(placed, run.rows.size());
  ASSERT_GE(placed, 1u);
  const std::vector<GridCell> covered = CellsCovered(run.rows[placed - 1]);
  ASSERT_GE(covered.size(), 2u) << "the agent should be stepping at 0.1 s";
  const std::vector<std::string> lines = Lines(run.err);
  ASSERT_EQ(lines.size(), covered.size()) << run.err;
  for (const std::string& line : lines) EXPECT_NE(line.find("agent"), std::string::npos) << line;
  for (const GridCell& cell : covered) {
    const std::string call = "AddWall(" + std::to_string(cell.first) + ".5, " + std::to_string(cell.second) + ".5)";
    EXPECT_NE(run.err.find(call), std::string::npos) << call << " was not refused";
  }
  EXPECT_EQ(run.rows[placed].walls, static_cast<int>(9 - covered.size()));
}

TEST(WorldPlacement, AnItemTakenAwayWhileInUseIsGoneForGoodAndItsCellFreeAgain) {
  // The item next to the agent is reached at about 0.4 s and lasts well past
  // 1.2 s, when it is taken away; at 4 s the same kind goes on the cell again.
  for (const bool food : {true, false}) {
    SCOPED_TRACE(food ? "food" : "water");
    const std::string kind = food ? "food" : "water";
    const SimRun run = RunSim({"--seconds", "6", "--every", "1", "--place", kind + "@11.5,10.5", "--place",
                               kind + "@11.5,10.5@1.2", "--place", kind + "@11.5,10.5@4"},
                              WorldThen(food ? "hunger, thirst, tired = 0.9, 0, 0" : "hunger, thirst, tired = 0, 0.9, 0"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "") << "no placement should be refused";
    const auto count = [&](const TraceRow& r) { return food ? r.food : r.water; };
    const auto need = [&](const TraceRow& r) { return food ? r.hunger : r.thirst; };
    const std::size_t using_ = FirstRow(run.rows, 0, [&](const TraceRow& r) { return need(r) < 0.85; });
    ASSERT_LT(using_, run.rows.size());
    ASSERT_LT(run.rows[using_].t, 1.2) << "should be in use when it is taken away";
    for (const TraceRow& r : run.rows) {
      if (r.t > 1.25 && r.t < 4.0) {
        EXPECT_EQ(count(r), 0) << r.t;
      } else if (r.t > 4.05) {
        EXPECT_EQ(count(r), 1) << r.t;
      }
    }
    // Nothing is consumed once the item is gone: the need rises again.
    const std::size_t gone = FirstRow(run.rows, 0, [](const TraceRow& r) { return r.t > 1.25; });
    for (std::size_t i = gone + 1; i < run.rows.size() && run.rows[i].t < 2.5; ++i) {
      EXPECT_GE(need(run.rows[i]), need(run.rows[i - 1])) << run.rows[i].t;
    }
  }
}

}  // namespace
