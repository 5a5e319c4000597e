// tendwell-sim --set and --summary: tuning numbers set before the first
// Update, and the summary's figures worked out by hand for a world whose
// every frame is known.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/fixed_world.h"
#include "support/world_sim.h"

namespace {

TEST(WorldRunnerSettings, SetsNumberGlobalsBeforeTheFirstUpdateAndRefusesOthers) {
  // Update publishes what it saw first; the main chunk's values are 2 and 3.
  const std::string script = FixedWorldScript(0, 0, 0, 0,
                                              "SPEED, LIMIT = 2, 3\n"
                                              "function Update() if not seen then seen = SPEED * 10 + LIMIT end "
                                              "playerState = seen end\n");
  const SimRun run = RunSim({"--seconds", "0.5", "--set", "SPEED=4.5", "--set", "LIMIT=-1"}, script);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_FALSE(run.rows.empty());
  EXPECT_EQ(run.rows.back().playerState, 44.0);

  struct Refused {
    const char* setting;
    const char* message;
  };
  const Refused refused[] = {
      {"SPED=4", "tendwell-sim: --set SPED: SPED is not defined by the script (did you mean SPEED?)\n"},
      {"limit=4", "tendwell-sim: --set limit: limit is not defined by the script (did you mean LIMIT?)\n"},
      {"WIDTH=4", "tendwell-sim: --set WIDTH: WIDTH is not defined by the script\n"},
      {"Update=1", "tendwell-sim: --set Update: Update is a function, not a number\n"},
      {"bedPos=1", "tendwell-sim: --set bedPos: bedPos is a table, not a number\n"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.setting);
    const SimRun bad = RunSim({"--seconds", "0.5", "--set", r.setting}, script);
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.err, r.message);
    EXPECT_EQ(bad.out, "") << "ran although a setting failed";
  }
}

TEST(WorldRunnerSettings, WarnsAtTheEndOfASetThatTheWorldNeverReadsAfterwards) {
  struct Case {
    const char* what;
    std::string lua;
    bool warned;
    const char* because = "";
  };
  const Case cases[] = {
      {"read in every Update", "SPEED = 2\nfunction Update(dt) playerState = SPEED end\n", false},
      {"read once, in the first Update", "SPEED = 2\nfunction Update(dt) speed = speed or SPEED end\n", false},
      {"copied into a local at load", "SPEED = 2\nlocal speed = SPEED\nfunction Update(dt) playerState = speed end\n",
       true, "the world never read SPEED after it was set"},
      {"set again before any read", "SPEED = 2\nfunction Update(dt) SPEED = 3  playerState = SPEED end\n", true,
       "the world set SPEED again before reading it"},
      {"a world that guards its globals", "SPEED = 2\nsetmetatable(_G, { __index = function(_, k) error(k) end })\n"
       "function Update(dt) playerState = SPEED end\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SimRun run = RunSim({"--seconds", "1", "--set", "SPEED=5"}, FixedWorldScript(0, 0, 0, 0, c.lua));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const bool warned = run.err.find("warning: --set SPEED=5 changed nothing: ") != std::string::npos;
    EXPECT_EQ(warned, c.warned) << run.err;
    EXPECT_NE(run.err.find(c.because), std::string::npos) << run.err;
  }
  // What the world reads still behaves as set, and a global it reads and
  // writes back keeps working through the watch.
  const SimRun run = RunSim({"--seconds", "1", "--every", "1", "--set", "SPEED=5", "--set", "hunger=0.5"},
                            FixedWorldScript(0, 0, 0, 0, "SPEED = 2\nfunction Update(dt) hunger = hunger + 0.01 "
                                                         "playerState = SPEED end\n"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(run.rows.size(), 60u);
  EXPECT_EQ(run.rows.front().playerState, 5.0);
  EXPECT_NEAR(run.rows.back().hunger, 1.1, 1e-9);
}

TEST(WorldRunnerStateNames, TraceAndSummaryLabelStatesByTheWorldsStateNames) {
  // Codes 0, 5 and 8 in turn, a second each; 5's name needs CSV quotes and 8
  // has none.
  const std::string script = FixedWorldScript(0, 0, 0, 0,
                                              "stateNames = { [0] = 'idle', [5] = 'eat, \"now\"' }\n"
                                              "t = 0\nfunction Update(dt) t = t + dt  playerState = ({ 0, 5, 8 })"
                                              "[math.floor(t - 0.001) % 3 + 1] end\n");
  const SimRun trace = RunSim({"--seconds", "3", "--dt", "0.5", "--every", "1"}, script);
  ASSERT_EQ(trace.exitCode, 0) << trace.err;
  ASSERT_EQ(trace.rows.size(), 6u) << trace.out;
  EXPECT_NE(trace.out.find(",0,0,0,0,idle\n"), std::string::npos) << trace.out;
  EXPECT_NE(trace.out.find(",0,0,0,0,\"eat, \"\"now\"\"\"\n"), std::string::npos) << trace.out;
  for (const TraceRow& row : trace.rows) {
    EXPECT_EQ(row.state, row.playerState == 0 ? "idle" : row.playerState == 5 ? "eat, \"now\"" : "") << row.t;
  }
  const SimRun summary = RunSim({"--seconds", "3", "--dt", "0.5", "--summary"}, script);
  ASSERT_EQ(summary.exitCode, 0) << summary.err;
  EXPECT_NE(summary.out.find("           0    33.3%  idle\n"), std::string::npos) << summary.out;
  EXPECT_NE(summary.out.find("           5    33.3%  eat, \"now\"\n"), std::string::npos) << summary.out;
  EXPECT_NE(summary.out.find("           8    33.3%\n"), std::string::npos) << summary.out;
}

// 60 s in quarter-second frames. playerState by the time at a frame's start:
// 5 until 10 s, 6 until 20, 5 until 30, 0 until 40, then 7. hunger rises to 1
// at 30 s, drops to 0 at 45 and is back at 1 at 50; thirst stays 0.3. The
// agent walks one cell every 2 s from x 1 to 20 (at 38 s), then jumps back to
// x 10 at 50 s.
const std::string kScheduledWorld = FixedWorldScript(0, 0.3, 0, 0, R"(
now = 0
function Update(dt)
  local t = now
  now = now + dt
  if t < 10 then playerState = 5 elseif t < 20 then playerState = 6
  elseif t < 30 then playerState = 5 elseif t < 40 then playerState = 0 else playerState = 7 end
  if t < 45 then hunger = math.min(1, t / 30) else hunger = math.min(1, (t - 45) / 5) end
  playerPos = { t < 50 and math.min(20, 1 + math.floor(t / 2)) or 10, 10 }
end
)");

TEST(WorldRunnerSummary, CountsTimeInStatesNeedsTopsGoalSwitchesAndCellsAsDefined) {
  const SimRun run = RunSim({"--seconds", "60", "--dt", "0.25", "--summary-csv"}, kScheduledWorld);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto row = SummaryRow(run.out);
  const std::map<std::string, double> expected = {
      {"seconds", 60},        {"frames", 240},           {"state_0", 10.0 / 60},
      {"state_5", 20.0 / 60}, {"state_6", 10.0 / 60},    {"state_7", 20.0 / 60},
      {"hunger_min", 0},      {"hunger_max", 1},         {"hunger_tops", 2},
      {"thirst_min", 0.3},    {"thirst_mean", 0.3},      {"thirst_max", 0.3},
      {"thirst_tops", 0},     {"goal_switches_per_min", 2}, {"cells_walked", 29},
      // Hunger is at 1 from 30 s to 45 s and from 50 s on; the agent moves
      // in 20 frames of a quarter second.
      {"hunger_top_seconds", 25}, {"thirst_top_seconds", 0}, {"walking", 5.0 / 60},
      {"short_states", 0},
  };
  for (const auto& [name, value] : expected) {
    ASSERT_EQ(row.count(name), 1u) << name << " missing from " << run.out;
    EXPECT_NEAR(row.at(name), value, 1e-5) << name;
  }
  EXPECT_EQ(row.size(), 28u) << run.out;

  // With 0 a goal too, 5 -> 0 and 0 -> 7 count as well.
  const SimRun wider = RunSim({"--seconds", "60", "--dt", "0.25", "--summary-csv", "--goals", "0,5,6,7"},
                              kScheduledWorld);
  ASSERT_EQ(wider.exitCode, 0) << wider.err;
  EXPECT_NEAR(SummaryRow(wider.out).at("goal_switches_per_min"), 4, 1e-9);
}

// Urgency 0.25 n + 0.75 n^3, comfort under 0.5 (U = 0.21875): needs held at
// 0.8, 0.2 and 1 give U 0.584, 0.056 and 1, so mean urgency 0.546667 and
// discomfort (0.36525 + 0 + 0.78125) / 3; a world that names its own curve
// and level is measured by them.
TEST(WorldRunnerSummary, TheFairMeasureChargesUrgencyAboveComfortAndWalking) {
  struct Case {
    const char* what;
    std::string lua;
    double urgency, discomfort, walking;
  };
  const std::string still = "function Update(dt) end\n";
  const std::string pacing = "t = 0\nfunction Update(dt) t = t + dt  playerPos = { t < 30 and 1 + t or 10, 10 } end\n";
  const Case cases[] = {
      {"standing still", still, 0.546667, 0.382167, 0},
      // Moved in every frame after the first up to 30 s.
      {"walking half the run", pacing, 0.546667, 0.382167, 119 * 0.25 / 60},
      // All linear, comfort under 0.9: only tiredness above it, 0.1 of it.
      {"its own curve", "URGENCY_LINEAR, WANT = 1, 0.9\n" + still, 2.0 / 3, 0.1 / 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SimRun run = RunSim({"--seconds", "60", "--dt", "0.25", "--summary-csv"},
                              FixedWorldScript(0.8, 0.2, 1, 0, c.lua));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto row = SummaryRow(run.out);
    EXPECT_NEAR(row.at("urgency_mean"), c.urgency, 1e-5);
    EXPECT_NEAR(row.at("discomfort"), c.discomfort, 1e-5);
    EXPECT_NEAR(row.at("walking"), c.walking, 1e-5);
    EXPECT_NEAR(row.at("fair"), c.discomfort + 0.01 * c.walking, 1e-5);
    EXPECT_NEAR(row.at("tired_top_seconds"), 60, 1e-9);
  }
}

// A state that lasts under a second between two others is a flicker a
// person sees; the first and the last run of a state have no known length.
TEST(WorldRunnerSummary, CountsTheStatesThatLastUnderASecond) {
  // In quarter-second frames: 5 for 0.5 s, 6 for 0.75 s, 5 for 1 s, 7 for
  // 0.25 s, then 0 to the end.
  const std::string script = FixedWorldScript(0, 0, 0, 0, R"(
now = 0
function Update(dt)
  local t = now
  now = now + dt
  playerState = t < 0.5 and 5 or t < 1.25 and 6 or t < 2.25 and 5 or t < 2.5 and 7 or 0
end
)");
  const SimRun run = RunSim({"--seconds", "5", "--dt", "0.25", "--summary-csv"}, script);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(SummaryRow(run.out).at("short_states"), 2);
}

// Codes that %g would print alike (1e+06) keep a column each, and a code
// with a fraction is written as the world wrote it.
TEST(WorldRunnerSummary, EveryStateCodeHasAColumnOfItsOwn) {
  const std::string script = FixedWorldScript(0, 0, 0, 0, R"(
now = 0
function Update(dt)
  now = now + dt
  playerState = now <= 1 and 1000000 or now <= 2 and 1000001 or 2.5
end
)");
  const SimRun run = RunSim({"--seconds", "4", "--dt", "0.25", "--summary-csv"}, script);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto row = SummaryRow(run.out);
  EXPECT_EQ(row.at("state_1000000"), 0.25);
  EXPECT_EQ(row.at("state_1000001"), 0.25);
  EXPECT_EQ(row.at("state_2.5"), 0.5);
}

TEST(WorldRunnerSummary, TheTableSaysTheSameForAPerson) {
  const SimRun run = RunSim({"--seconds", "60", "--dt", "0.25", "--summary"}, kScheduledWorld);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const char* line : {"60 s simulated in 240 frames", "           5    33.3%", "           7    33.3%",
                           "thirst     0.300   0.300   0.300       0", "goal switches per minute        2.00",
                           "cells walked                      29"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << " not in\n" << run.out;
  }
  EXPECT_EQ(run.out.find("t,hunger"), std::string::npos) << "the trace came with the summary";
}

}  // namespace
