// The default world's agent looks after its needs: each scenario runs the
// real world script through the real script host with tendwell-sim and checks
// what the agent did, from the trace.

#include <gtest/gtest.h>

#include <algorithm>

#include "support/world_sim.h"

namespace {

TEST(WorldNeeds, DrinksAtTheSinkWhenThirsty) {
  const SimRun run = RunSim({"--seconds", "30", "--every", "6"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_FALSE(run.rows.empty()) << run.out;
  const auto& rows = run.rows;
  const auto sinkSides = SidesOf(kSink);

  const std::size_t arrived = FirstRow(rows, 0, [&](const TraceRow& r) {
    return AtAny(r, sinkSides) && r.playerState == 6;
  });
  ASSERT_LT(arrived, rows.size()) << "never drank at the sink";
  for (std::size_t i = 1; i < arrived; ++i) {
    EXPECT_GE(rows[i].thirst, rows[i - 1].thirst) << "thirst fell away from the sink at t=" << rows[i].t;
  }
  EXPECT_GT(rows[arrived].thirst, 0.3) << "went to drink before it was thirsty";

  // Drinking takes time at the sink and ends with the thirst quenched.
  const std::size_t quenched = FirstRow(rows, arrived, [](const TraceRow& r) { return r.thirst < 0.02; });
  ASSERT_LT(quenched, rows.size());
  for (std::size_t i = arrived; i <= quenched; ++i) EXPECT_TRUE(AtAny(rows[i], sinkSides)) << rows[i].t;
  EXPECT_GT(rows[quenched].t - rows[arrived].t, 0.5);
}

TEST(WorldNeeds, EatsAPlacedFoodItemNearerThanTheFridgeAndTheItemIsGone) {
  const SimRun run = RunSim({"--seconds", "15", "--every", "6", "--place", "food@12.5,12.5"},
                            WorldThen("hunger, thirst, tired = 0.7, 0, 0"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto& rows = run.rows;
  ASSERT_FALSE(rows.empty()) << run.out;
  EXPECT_EQ(rows.front().food, 1);

  const std::size_t gone = FirstRow(rows, 0, [](const TraceRow& r) { return r.food == 0; });
  ASSERT_LT(gone, rows.size()) << "the food item was never eaten";
  ASSERT_GE(gone, 2u);
  // The agent headed straight for the item, away from the fridge at (3, 3).
  for (std::size_t i = 0; i < gone; ++i) {
    EXPECT_GE(rows[i].x, 10.0 - 1e-3) << rows[i].t;
    EXPECT_GE(rows[i].z, 10.0 - 1e-3) << rows[i].t;
    EXPECT_EQ(rows[i].playerState, 5) << rows[i].t;
  }
  // Eating took a while on the item's cell and lowered hunger by the portion.
  const std::size_t atItem = FirstRow(rows, 0, [](const TraceRow& r) { return At(r, {12, 12}); });
  ASSERT_LT(atItem, gone);
  EXPECT_GT(rows[gone].t - rows[atItem].t, 1.0);
  EXPECT_LT(rows[gone - 1].hunger, rows[atItem].hunger);
  EXPECT_NEAR(rows[gone].hunger, rows[atItem].hunger - 0.5, 0.05);
  for (std::size_t i = gone; i < rows.size(); ++i) EXPECT_EQ(rows[i].food, 0);
}

TEST(WorldNeeds, SleepsInTheBedWhenTired) {
  const SimRun run = RunSim({"--seconds", "30", "--every", "6"}, WorldThen("hunger, thirst, tired = 0, 0, 0.8"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto& rows = run.rows;
  const auto bedSides = SidesOf(kBed);

  const std::size_t inBed = FirstRow(rows, 0, [&](const TraceRow& r) { return AtAny(r, bedSides); });
  ASSERT_LT(inBed, rows.size()) << "never reached the bed";
  for (std::size_t i = 0; i <= inBed; ++i) EXPECT_EQ(rows[i].playerState, 7) << rows[i].t;
  const std::size_t rested = FirstRow(rows, inBed, [](const TraceRow& r) { return r.tired < 0.02; });
  ASSERT_LT(rested, rows.size()) << "never rested";
  for (std::size_t i = inBed; i <= rested; ++i) EXPECT_TRUE(AtAny(rows[i], bedSides)) << rows[i].t;
  EXPECT_GT(rows[rested].t - rows[inBed].t, 3.0) << "sleep should take seconds";
}

TEST(WorldNeeds, CollapsesWhereItStandsWhenTirednessReachesOneAndRecoversSlowly) {
  // Walled in, so the bed cannot be reached.
  const SimRun run = RunSim({"--seconds", "30", "--every", "6", "--place", "wall@9.5,10.5", "--place",
                             "wall@11.5,10.5", "--place", "wall@10.5,9.5", "--place", "wall@10.5,11.5"},
                            WorldThen("hunger, thirst, tired = 0, 0, 0.97"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto& rows = run.rows;
  for (const TraceRow& r : rows) EXPECT_TRUE(At(r, kAgentStart)) << r.t;

  const std::size_t down = FirstRow(rows, 0, [](const TraceRow& r) { return r.playerState == 2; });
  ASSERT_LT(down, rows.size()) << "never collapsed";
  EXPECT_GT(rows[down].tired, 0.99);
  const std::size_t up = FirstRow(rows, down, [](const TraceRow& r) { return r.playerState != 2; });
  ASSERT_LT(up, rows.size()) << "never recovered";
  EXPECT_GT(rows[up].t - rows[down].t, 10.0) << "recovery should be slow";
  EXPECT_LT(rows[up].tired, 0.6);
}

TEST(WorldNeeds, LeavesCaffeineAloneWhileNotTired) {
  // Somewhat tired, with caffeine a step away and the bed far off: it is
  // worth a walk to the bed, but caffeine is for the properly tired.
  const SimRun run = RunSim({"--seconds", "30", "--every", "30", "--place", "caffeine@11.5,10.5"},
                            WorldThen("hunger, thirst, tired = 0, 0, 0.45"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_FALSE(run.rows.empty());
  for (const TraceRow& r : run.rows) EXPECT_EQ(r.caffeine, 1) << r.t;
  EXPECT_TRUE(std::any_of(run.rows.begin(), run.rows.end(),
                          [](const TraceRow& r) { return AtAny(r, SidesOf(kBed)) && r.tired < 0.1; }))
      << "went to bed instead";
}

TEST(WorldNeeds, TakesCaffeineWhenTiredOnceThenNotAgainSoon) {
  const SimRun run = RunSim({"--seconds", "40", "--every", "1", "--place", "caffeine@11.5,10.5", "--place",
                             "caffeine@12.5,10.5"},
                            WorldThen("hunger, thirst, tired = 0, 0, 0.95"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto& rows = run.rows;
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front().caffeine, 2);

  const std::size_t taken = FirstRow(rows, 0, [](const TraceRow& r) { return r.caffeine < 2; });
  ASSERT_LT(taken, rows.size()) << "caffeine was never taken";
  ASSERT_GE(taken, 1u);
  EXPECT_LT(rows[taken].t, 1.0) << "the nearer caffeine is a step away";
  EXPECT_EQ(rows[taken - 1].playerState, 7);
  // At once: tiredness falls and thirst rises within one frame.
  EXPECT_LT(rows[taken].tired, rows[taken - 1].tired - 0.3);
  EXPECT_GT(rows[taken].thirst, rows[taken - 1].thirst + 0.09);
  // Still tired, but the second dose waits out the cool-down; the bed does it.
  EXPECT_GE(rows[taken].tired, 0.5);
  for (std::size_t i = taken; i < rows.size(); ++i) EXPECT_EQ(rows[i].caffeine, 1) << rows[i].t;
  const auto bedSides = SidesOf(kBed);
  EXPECT_TRUE(std::any_of(rows.begin() + static_cast<long>(taken), rows.end(),
                          [&](const TraceRow& r) { return AtAny(r, bedSides) && r.tired < 0.1; }));
}

TEST(WorldNeeds, ACollapseCountsAsTirednessAtTheTopAtAnyFrameTime) {
  // Walled in and nearly spent: it collapses once, at about 7.5 s, and the
  // summary counts that as tiredness reaching 1.
  for (const char* dt : {"0.016666666666666666", "0.5", "3"}) {
    SCOPED_TRACE(dt);
    const SimRun run = RunSim({"--seconds", "20", "--dt", dt, "--summary-csv", "--place", "wall@9.5,10.5", "--place",
                               "wall@11.5,10.5", "--place", "wall@10.5,9.5", "--place", "wall@10.5,11.5"},
                              WorldThen("hunger, thirst, tired = 0, 0, 0.95"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto summary = SummaryRow(run.out);
    EXPECT_EQ(summary.at("tired_tops"), 1);
    EXPECT_GT(summary.at("state_2"), 0.25) << "share of the run collapsed";
  }
}

TEST(WorldNeeds, TuningNumbersAreGlobalsThatSetVaries) {
  // Thirsty at once: the walk to the sink shows the speed, the need levels
  // how fast the other needs rise.
  const std::string thirsty = WorldThen("hunger, thirst, tired = 0, 0.9, 0");
  const SimRun usual = RunSim({"--seconds", "4", "--every", "1"}, thirsty);
  const SimRun varied = RunSim({"--seconds", "4", "--every", "1", "--set", "WALK_SPEED=4", "--set", "HUNGER_RISE=0.05",
                                "--set", "TIRED_RISE=0"},
                               thirsty);
  ASSERT_EQ(usual.exitCode, 0) << usual.err;
  ASSERT_EQ(varied.exitCode, 0) << varied.err;
  EXPECT_NEAR(WalkingSpeed(usual.rows), 2.5, 0.05);
  EXPECT_NEAR(WalkingSpeed(varied.rows), 4.0, 0.05);
  EXPECT_NEAR(usual.rows.back().hunger, 4.0 / 90, 0.01);
  EXPECT_NEAR(varied.rows.back().hunger, 4.0 * 0.05, 0.01);
  EXPECT_EQ(varied.rows.back().tired, 0);
}

}  // namespace
