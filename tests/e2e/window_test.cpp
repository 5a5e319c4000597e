#include <gtest/gtest.h>

#include "support/app_run.h"

namespace {

TEST(Window, OpensCentredAt500By500WithItsTitle) {
  AppRun app;
  const auto window = app.WaitForWindow(kViewerTitle);
  ASSERT_TRUE(window) << app.Stderr();
  const WindowGeometry geometry = app.Geometry(*window);
  EXPECT_EQ(geometry.width, 500);
  EXPECT_EQ(geometry.height, 500);
  // The test screen is 1280 x 1024.
  EXPECT_EQ(geometry.x, 390);
  EXPECT_EQ(geometry.y, 262);
  EXPECT_EQ(app.Title(*window), kViewerTitle);
  EXPECT_TRUE(app.Running());
}

TEST(Window, ClosingTheWindowEndsTheProcessCleanly) {
  AppRun app;
  const auto window = app.WaitForWindow(kViewerTitle);
  ASSERT_TRUE(window) << app.Stderr();
  Pause(0.5);
  app.RequestClose(*window);
  const auto code = app.WaitExit(10.0);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0) << app.Stderr();
  EXPECT_EQ(app.Stderr(), "");
}

}  // namespace
