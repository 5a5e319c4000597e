// Placements, the pop-up menu and quitting, driven by real input events.

#include <gtest/gtest.h>

#include <cmath>

#include "support/app_run.h"
#include "support/popup_menu.h"
#include "support/recording_world.h"

namespace {

// The menu's entries, top to bottom.
constexpr int kMenuEntryCount = 5;
constexpr int kPlaceWallEntry = 3;
constexpr int kQuitEntry = 4;

using InputCommandsTest = RecordingViewerTest;

TEST_F(InputCommandsTest, KeyOnePlacesFoodInTheCellUnderThePointer) {
  struct Case {
    int x, y;
    double placedX, placedZ;  // the picked point plus 0.5
    int cellX, cellZ;
  };
  // Seen from the start pose, 25 units up and 60 degrees down.
  const Case cases[] = {
      {325, 275, 7.5596, 7.6096, 7, 7},
      {0, 250, 22.7371, 8.9338, 22, 8},  // the left edge, level with the centre
  };
  std::size_t calls = 0;
  for (const Case& c : cases) {
    PointAt(c.x, c.y);
    app.Key("1");
    const auto seen = WaitForCalls(++calls);
    ASSERT_EQ(seen.size(), calls) << app.Stdout() << app.Stderr();
    const ScriptCall& call = seen.back();
    EXPECT_EQ(call.name, "AddFood");
    EXPECT_NEAR(call.x, c.placedX, 2e-3) << c.x << ", " << c.y;
    EXPECT_NEAR(call.z, c.placedZ, 2e-3) << c.x << ", " << c.y;
    EXPECT_EQ(std::floor(call.x), c.cellX);
    EXPECT_EQ(std::floor(call.z), c.cellZ);
  }
  EXPECT_EQ(app.Stdout().find("Menu Callback"), std::string::npos);
}

TEST_F(InputCommandsTest, KeysTwoToFourCallTheirOwnFunctions) {
  PointAt(325, 275);
  for (const char* key : {"2", "3", "4"}) app.Key(key);
  const auto calls = WaitForCalls(3);
  ASSERT_EQ(calls.size(), 3u) << app.Stdout();
  const char* names[] = {"AddWater", "AddCaffeine", "AddWall"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(calls[i].name, names[i]);
    EXPECT_NEAR(calls[i].x, 7.5596, 2e-3);
    EXPECT_NEAR(calls[i].z, 7.6096, 2e-3);
  }
}

TEST_F(InputCommandsTest, PlaceWallPrintsItsMenuLineAtOnceThenPlaces) {
  // The menu opens where the pointer is: the wall goes to the cell there.
  ASSERT_TRUE(ChooseMenuEntry(app, window, 150, 100, kPlaceWallEntry, kMenuEntryCount));
  ASSERT_EQ(WaitForCalls(1).size(), 1u) << app.Stdout() << app.Stderr();
  // Placing does not end the program.
  EXPECT_TRUE(app.Running());
  const std::string menuLine = "Menu Callback: 4\n";
  ASSERT_EQ(app.Stdout().rfind(menuLine + "AddWall ", 0), 0u) << app.Stdout();

  // Key 4 places the same way without the menu's line.
  PointAt(325, 275);
  app.Key("4");
  const auto calls = WaitForCalls(2);
  ASSERT_EQ(calls.size(), 2u);
  const double expected[2][2] = {{16.4645, 18.3986}, {7.5596, 7.6096}};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(calls[i].name, "AddWall");
    EXPECT_NEAR(calls[i].x, expected[i][0], 2e-3);
    EXPECT_NEAR(calls[i].z, expected[i][1], 2e-3);
  }
  const std::string out = app.Stdout();
  EXPECT_EQ(out.find(menuLine, 1), std::string::npos) << out;
}

TEST_F(InputCommandsTest, QuitPrintsItsMenuLineAndExitsWithZero) {
  ASSERT_TRUE(ChooseMenuEntry(app, window, 100, 100, kQuitEntry, kMenuEntryCount));
  const auto code = app.WaitExit(10.0);
  ASSERT_TRUE(code) << "still running";
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(app.Stdout(), "Menu Callback: 5\n");
  EXPECT_EQ(app.Stderr(), "");
}

TEST_F(InputCommandsTest, EscapeExitsWithZeroAndPrintsNothing) {
  PointAt(250, 250);
  app.Key("Escape");
  const auto code = app.WaitExit(10.0);
  ASSERT_TRUE(code) << "still running";
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(app.Stdout(), "");
  EXPECT_EQ(app.Stderr(), "");
}

}  // namespace
