// The scene of the real program from the camera's start pose: every object
// stands where the script puts it, and the sky and floor wear their images.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <tuple>

#include "support/app_run.h"

namespace {

struct Point {
  double x, y, z;
};

struct Rect {
  int left, top, right, bottom;  // window pixels, right and bottom inclusive
  int Area() const { return (right - left + 1) * (bottom - top + 1); }
  bool Contains(int x, int y, int margin) const {
    return x >= left - margin && x <= right + margin && y >= top - margin &&
           y <= bottom + margin;
  }
};

// Where the start pose puts a world point in the 500 x 500 window: the eye
// at (10.5, 25, -6) looking along (0, -sin 60, cos 60), so the picture's
// right is -x and its up (0, cos 60, sin 60); 45 degrees of vertical view.
void Project(Point p, double& column, double& row) {
  const double s60 = std::sin(60.0 * M_PI / 180.0), c60 = std::cos(60.0 * M_PI / 180.0);
  const double dx = p.x - 10.5, dy = p.y - 25.0, dz = p.z + 6.0;
  const double right = -dx;
  const double up = c60 * dy + s60 * dz;
  const double depth = -s60 * dy + c60 * dz;
  const double f = 1.0 / std::tan(22.5 * M_PI / 180.0);
  column = (f * right / depth + 1.0) * 250.0;
  row = (1.0 - f * up / depth) * 250.0;
}

// The window rectangle around a box of width w standing from bottom to top.
Rect ProjectBox(double x, double z, double w, double bottom, double top) {
  double left = 1e9, right = -1e9, high = 1e9, low = -1e9;
  for (double cx : {x - w / 2, x + w / 2}) {
    for (double cy : {bottom, top}) {
      for (double cz : {z - w / 2, z + w / 2}) {
        double column, row;
        Project({cx, cy, cz}, column, row);
        left = std::min(left, column);
        right = std::max(right, column);
        high = std::min(high, row);
        low = std::max(low, row);
      }
    }
  }
  return {static_cast<int>(std::floor(left)), static_cast<int>(std::floor(high)),
          static_cast<int>(std::floor(right)), static_cast<int>(std::floor(low))};
}

// The heads-up display, the counter and the marker at the corner pick.
bool InOverlay(int x, int y) { return x < 140 && y < 90; }

Capture RunAndGrab(const AppOptions& options, const std::string& name) {
  AppRun app(options);
  RunCommand("xdotool mousemove 0 0");  // the pointer off the window: no picks
  const auto window = app.WaitForWindow(kViewerTitle);
  EXPECT_TRUE(window) << app.Stderr();
  if (!window) return {};
  Pause(1.0);
  Capture capture = app.Grab(*window);
  capture.SavePng("/tmp/tendwell-" + name + ".png");
  EXPECT_EQ(app.Stderr(), "");
  return capture;
}

TEST(SceneOnScreen, ObjectsStandWhereTheScriptPutsThem) {
  const std::string placed = FixedWorldScript(
      0.25, 0.5, 0.75, 0,
      "fridgePos = { 4, 4 } sinkPos = { 16, 4 } bedPos = { 16, 14 } playerPos = { 10, 9 }\n"
      "foodPos = { size = 1, { 6, 12 } } wallPos = { size = 1, { 13, 8 } }\n");
  const std::string away = FixedWorldScript(
      0.25, 0.5, 0.75, 0,
      "fridgePos = { -1000, -1000 } sinkPos = { -1000, -1000 } bedPos = { -1000, -1000 }\n"
      "playerPos = { -1000, -1000 }\n");
  const Capture with = RunAndGrab(WithScript(placed), "scene-placed");
  const Capture without = RunAndGrab(WithScript(away), "scene-empty");
  ASSERT_EQ(with.width, 500);
  ASSERT_EQ(without.width, 500);

  struct Object {
    const char* name;
    Rect rect;
  };
  const Object objects[] = {
      {"fridge", ProjectBox(4, 4, 0.9, 0, 2)},
      {"sink", ProjectBox(16, 4, 0.9, 0, 2)},
      {"bed", ProjectBox(16, 14, 0.9, 0, 2)},
      {"agent", ProjectBox(10, 9, 0.95, 0.025, 1.975)},
      {"food", ProjectBox(6, 12, 0.5, 0, 0.5)},
      {"wall", ProjectBox(13, 8, 0.9, 0, 1)},
  };
  // Every pixel that the objects change lies on one of them ...
  int changedElsewhere = 0;
  for (int y = 0; y < 500; ++y) {
    for (int x = 0; x < 500; ++x) {
      const Rgb a = with.At(x, y), b = without.At(x, y);
      if (InOverlay(x, y) || (a.r == b.r && a.g == b.g && a.b == b.b)) continue;
      const bool onObject = std::any_of(std::begin(objects), std::end(objects),
                                        [&](const Object& o) { return o.rect.Contains(x, y, 1); });
      if (!onObject) ++changedElsewhere;
    }
  }
  EXPECT_EQ(changedElsewhere, 0);
  // ... and each object covers most of its own rectangle.
  for (const Object& o : objects) {
    int changed = 0;
    for (int y = o.rect.top; y <= o.rect.bottom; ++y) {
      for (int x = o.rect.left; x <= o.rect.right; ++x) {
        const Rgb a = with.At(x, y), b = without.At(x, y);
        changed += (a.r != b.r || a.g != b.g || a.b != b.b) ? 1 : 0;
      }
    }
    EXPECT_GT(changed, o.rect.Area() / 2) << o.name << " at columns " << o.rect.left << "-"
                                          << o.rect.right << ", rows " << o.rect.top << "-"
                                          << o.rect.bottom;
  }
}

TEST(SceneOnScreen, SkyAndFloorWearTheirImages) {
  const AppOptions textured = WithScript(FixedWorldScript());
  AppOptions plain = WithScript(FixedWorldScript());
  plain.withImages = false;
  const Capture with = RunAndGrab(textured, "scene-textured");
  const Capture without = RunAndGrab(plain, "scene-untextured");
  ASSERT_EQ(with.width, 500);
  ASSERT_EQ(without.width, 500);

  // Sky below the near edge of the floor and beside its far end; floor cells
  // between the fixtures, away from the objects.
  struct Region {
    const char* name;
    Rect rect;
  };
  double left, top, right, bottom;
  Project({14, 0, 14}, left, top);
  Project({7, 0, 6}, right, bottom);
  const Region regions[] = {
      {"sky below", {0, 450, 499, 499}},
      {"sky above", {200, 0, 499, 40}},
      {"floor",
       {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
        static_cast<int>(bottom)}},
  };
  for (const Region& region : regions) {
    int whiteWith = 0, whiteWithout = 0;
    std::set<std::tuple<int, int, int>> colours;
    for (int y = region.rect.top; y <= region.rect.bottom; ++y) {
      for (int x = region.rect.left; x <= region.rect.right; ++x) {
        const Rgb a = with.At(x, y), b = without.At(x, y);
        whiteWith += (a.r == 255 && a.g == 255 && a.b == 255) ? 1 : 0;
        whiteWithout += (b.r == 255 && b.g == 255 && b.b == 255) ? 1 : 0;
        colours.insert({a.r, a.g, a.b});
      }
    }
    const int area = region.rect.Area();
    // Without images the same pixels are plain white (the floor also shows
    // its grid lines); with them they show a picture of many colours.
    EXPECT_GT(whiteWithout, area * 8 / 10) << region.name;
    EXPECT_LT(whiteWith, area / 10) << region.name;
    EXPECT_GT(colours.size(), 20u) << region.name;
  }
}

}  // namespace
