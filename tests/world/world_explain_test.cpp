// tendwell-sim --explain: the world's reasons, a line whenever they change.
// The default world and the template publish them; a world without them is
// told so; a reason is always one line.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/world_sim.h"

namespace {

struct Reason {
  double t = 0.0;
  std::string text;
};

// "T: TEXT" lines; a line of another shape fails the test.
std::vector<Reason> Reasons(const std::string& out) {
  std::vector<Reason> reasons;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t colon = line.find(": ");
    EXPECT_NE(colon, std::string::npos) << line;
    if (colon == std::string::npos) continue;
    reasons.push_back({std::stod(line.substr(0, colon)), line.substr(colon + 2)});
  }
  return reasons;
}

// Every list and pair global, the needs and an Update, and the given Lua.
std::string BareWorld(const std::string& lua) {
  return "foodPos, waterPos, caffeinePos, wallPos = { size = 0 }, { size = 0 }, { size = 0 }, { size = 0 }\n"
         "fridgePos, sinkPos, bedPos, playerPos = { 3, 3 }, { 18, 3 }, { 18, 18 }, { 10, 10 }\n"
         "hunger, thirst, tired, playerState = 0, 0, 0, 0\n"
         "function Update(dt) end\n" +
         lua + "\n";
}

TEST(WorldExplain, TheDefaultWorldAndTheTemplateSayWhyTheyChangeTheirMinds) {
  for (const std::string& script : {std::string(), std::string(TENDWELL_SOURCE_DIR "/worlds/template.lua")}) {
    SCOPED_TRACE(script.empty() ? "default world" : script);
    std::vector<std::string> arguments{"--explain", "--seconds", "120"};
    if (!script.empty()) arguments.insert(arguments.end(), {"--script", script});
    const SimRun run = RunSim(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<Reason> reasons = Reasons(run.out);
    ASSERT_GE(reasons.size(), 4u) << run.out;
    for (std::size_t i = 1; i < reasons.size(); ++i) {
      EXPECT_GT(reasons[i].t, reasons[i - 1].t);
      EXPECT_NE(reasons[i].text, reasons[i - 1].text) << "a line without a change";
    }
  }
  // The default world's choices name their worth, the runner-up and the slack.
  const SimRun run = RunSim({"--explain", "--seconds", "60"});
  bool chose = false;
  for (const Reason& r : Reasons(run.out)) {
    if (r.text.find("worth") == std::string::npos || r.text.find("runner-up") == std::string::npos) continue;
    chose = true;
    EXPECT_NE(r.text.find("slack"), std::string::npos) << r.text;
  }
  EXPECT_TRUE(chose) << run.out;
}

TEST(WorldExplain, AWorldWithoutReasonsIsToldSoAndAReasonIsAlwaysOneLine) {
  const SimRun none = RunSim({"--explain", "--seconds", "1"}, BareWorld(""));
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.err.find("explain"), std::string::npos) << none.err;

  const SimRun broken = RunSim({"--explain", "--seconds", "1"}, BareWorld("explain = 'first\\nsecond\\rthird'"));
  ASSERT_EQ(broken.exitCode, 0) << broken.err;
  EXPECT_EQ(broken.out, "0.0167: first second third\n");
}

// --explain=plans: after a decision's line, every plan it weighed, indented,
// each with whether it fits and its worth; a world without them is told so.
TEST(WorldExplain, PlansListEveryPlanWeighedAfterTheDecision) {
  const SimRun run = RunSim({"--explain=plans", "--seconds", "30"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::istringstream lines(run.out);
  std::string previous;
  int plans = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  ", 0) == 0) {
      ++plans;
      EXPECT_NE(line.find(", worth "), std::string::npos) << line;
      EXPECT_TRUE(line.find(": fits,") != std::string::npos || line.find(": does not fit,") != std::string::npos)
          << line;
      // The list follows a decision's line or another plan's.
      EXPECT_TRUE(previous.find(": decide ") != std::string::npos || previous.rfind("  ", 0) == 0) << previous;
    }
    previous = line;
  }
  EXPECT_GE(plans, 9) << run.out;

  const SimRun none = RunSim({"--explain=plans", "--seconds", "1"}, BareWorld("explain = 'here'"));
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.err.find("explainPlans"), std::string::npos) << none.err;
}

}  // namespace
