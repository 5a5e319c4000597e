#include <gtest/gtest.h>

#include <sstream>

#include "support/app_run.h"

namespace {

// Every frame calls Update once with the frame time and 0; a run given a
// frame limit ends by itself with exit code 0 after that many frames.
TEST(FrameLimit, EndsAfterTheGivenFramesHavingCalledUpdateOncePerFrame) {
  const std::string script = FixedWorldScript(
      0.25, 0.5, 0.75, 0,
      "function Update(dt, zero) print(string.format('Update %.9f %g', dt, zero)) end\n");
  AppOptions options = WithScript(script);
  options.environment = {{"TENDWELL_EXIT_AFTER_FRAMES", "7"}};
  AppRun app(options);
  const auto code = app.WaitExit(30.0);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0) << app.Stderr();

  std::istringstream lines(app.Stdout());
  std::string word;
  double dt = 0, zero = 0;
  int updates = 0;
  while (lines >> word >> dt >> zero) {
    EXPECT_EQ(word, "Update");
    EXPECT_GT(dt, 0.0);
    EXPECT_EQ(zero, 0.0);
    ++updates;
  }
  EXPECT_EQ(updates, 7) << app.Stdout();
}

// A limit that is not a positive whole number is refused in one line, before
// the world script runs or any window opens.
TEST(FrameLimit, ABadLimitEndsWithTwoAndOneLineBeforeAnyWindow) {
  AppOptions options = WithScript(FixedWorldScript(0.25, 0.5, 0.75, 0, "print('script ran')\n"));
  options.environment = {{"TENDWELL_EXIT_AFTER_FRAMES", "abc"}};
  AppRun app(options);
  const auto code = app.WaitExit(30.0);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 2);
  EXPECT_EQ(app.Stderr(),
            "tendwell: TENDWELL_EXIT_AFTER_FRAMES must be a positive whole number of frames, "
            "or unset\n");
  EXPECT_EQ(app.Stdout(), "");  // the script never ran, so no window was made
}

}  // namespace
