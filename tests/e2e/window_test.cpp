#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/app_run.h"
#include "support/private_display.h"

namespace {

TEST(Window, Opens500By500WithItsTitle) {
  AppRun app;
  const auto window = app.WaitForWindow(kViewerTitle);
  ASSERT_TRUE(window) << app.Stderr();
  const WindowGeometry geometry = app.Geometry(*window);
  EXPECT_EQ(geometry.width, 500);
  EXPECT_EQ(geometry.height, 500);
  EXPECT_EQ(app.Title(*window), kViewerTitle);
  EXPECT_TRUE(app.Running());
}

// On a screen of its own, so the expected corner does not depend on the
// display the tests run on: centred on the primary monitor, not on the
// bounding box of all of them.
TEST(Window, OpensCentredOnThePrimaryMonitor) {
  struct Monitor {
    const char* name;
    int x, y, width, height;
    bool primary;
  };
  struct Case {
    const char* name;
    int screenWidth, screenHeight;
    std::vector<Monitor> monitors;
    int x, y;
  };
  const Case cases[] = {
      {"one screen", 1280, 1024, {}, 390, 262},
      {"primary on the left", 2560, 1024,
       {{"left", 0, 0, 1280, 1024, true}, {"right", 1280, 0, 1280, 1024, false}}, 390, 262},
      {"primary on the right", 3200, 1200,
       {{"left", 0, 0, 1920, 1200, false}, {"right", 1920, 100, 1280, 1024, true}}, 2310, 362},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrivateDisplay display(c.screenWidth, c.screenHeight);
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    for (const Monitor& m : c.monitors) {
      ASSERT_TRUE(display.AddMonitor(m.name, m.x, m.y, m.width, m.height, m.primary));
    }
    AppRun app;
    const auto window = app.WaitForWindow(kViewerTitle);
    ASSERT_TRUE(window) << app.Stderr();
    const WindowGeometry geometry = app.Geometry(*window);
    EXPECT_EQ(geometry.x, c.x);
    EXPECT_EQ(geometry.y, c.y);
  }
}

// "-display NAME" on the command line: the window opens there, centred on
// that display's screen, not on the one DISPLAY names.
TEST(Window, OpensCentredOnTheDisplayItsArgumentsName) {
  const char* testDisplay = std::getenv("DISPLAY");
  ASSERT_NE(testDisplay, nullptr);
  const std::string elsewhere = testDisplay;
  PrivateDisplay named(1000, 800);  // xdotool looks here from now on
  ASSERT_FALSE(named.Name().empty()) << "Xvfb did not start";
  AppOptions options;
  options.arguments = {"-display", named.Name()};
  options.environment = {{"DISPLAY", elsewhere}};
  AppRun app(options);
  const auto window = app.WaitForWindow(kViewerTitle);
  ASSERT_TRUE(window) << app.Stderr();
  const WindowGeometry geometry = app.Geometry(*window);
  EXPECT_EQ(geometry.x, 250);
  EXPECT_EQ(geometry.y, 150);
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
