/*
 * Checks ChoosePrimaryMonitor against a table of six monitor lists. The area it returns must be
 * the monitor marked primary, otherwise the first one listed, and the whole-screen area when the
 * list is empty.
 */
#include "platform/primary_monitor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Equal only when all four fields match, so EXPECT_TRUE can compare a chosen area against the
// expected one.
bool operator==(const ScreenArea& a, const ScreenArea& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST(PrimaryMonitor, ThePrimaryElseTheFirstElseTheWholeScreen) {
  const ScreenArea whole{0, 0, 3200, 1200};
  const ScreenArea left{0, 0, 1920, 1080};
  const ScreenArea right{1920, 0, 1280, 1024};
  struct Case {
    const char* name;
    std::vector<Monitor> monitors;
    ScreenArea chosen;
  };
  const Case cases[] = {
      {"one monitor", {{left, true}}, left},
      {"one monitor, not marked", {{left, false}}, left},
      {"primary on the left", {{left, true}, {right, false}}, left},
      {"primary on the right, listed second", {{left, false}, {right, true}}, right},
      {"none primary: the first listed", {{right, false}, {left, false}}, right},
      {"no monitors: the whole screen", {}, whole},
  };
  for (const Case& c : cases) {
    // Tags any failure inside this iteration with the case name.
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(ChoosePrimaryMonitor(c.monitors, whole) == c.chosen);
  }
}

}  // namespace
