// The need bars, their labels and the frame-rate counter of the real program,
// read back from the screen of a 500 x 500 window.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/app_run.h"

namespace {

constexpr int kWindowHeight = 500;

bool Is(Rgb p, int r, int g, int b) { return p.r == r && p.g == g && p.b == b; }
bool IsWhite(Rgb p) { return Is(p, 255, 255, 255); }
bool IsGrey(Rgb p) { return Is(p, 204, 204, 204); }
bool IsRed(Rgb p) { return Is(p, 255, 0, 0); }
bool IsCyan(Rgb p) { return Is(p, 0, 255, 255); }
bool IsGreen(Rgb p) { return Is(p, 0, 255, 0); }

// The screen row of a window pixel row counted upwards from the bottom.
int Row(int y) { return kWindowHeight - 1 - y; }

// Pixels of [x0, x1) by window rows [y0, y1) (bottom-up) that match.
int Count(const Capture& c, int x0, int y0, int x1, int y1, const std::function<bool(Rgb)>& is) {
  int count = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) count += is(c.At(x, Row(y))) ? 1 : 0;
  }
  return count;
}

class RunningWorld {
public:
  explicit RunningWorld(const std::string& script) : app(WithScript(script)) {
    // Keep the pointer off the window so the marker stays at its corner pick.
    RunCommand("xdotool mousemove 0 0");
    window = app.WaitForWindow(kViewerTitle);
  }
  Capture Grab(const std::string& name) {
    Pause(1.0);  // past the first half second, when the counter first updates
    Capture capture = app.Grab(*window);
    capture.SavePng("/tmp/tendwell-" + name + ".png");
    return capture;
  }

  AppRun app;
  std::optional<unsigned long> window;
};

TEST(HudOnScreen, BarsBackingsAndLabelsStandAtTheirPixels) {
  struct Bar {
    const char* name;
    int y;        // lower edge, counted up from the bottom of the window
    int fillEnd;  // first column after the fill
    bool whiteBacking;
    std::function<bool(Rgb)> fill;
    bool greenLabel;
  };
  struct Case {
    double hunger, thirst, tired, playerState;
    Bar bars[3];
  };
  const Case cases[] = {
      // 1.5 fills 75 pixels, past the 50 of the backing; 0.49 leaves the
      // backing grey, 0.5 white; state 6 is thirst's.
      {1.5, 0.49, 0.5, 6,
       {{"hunger", 450, 85, true, IsRed, false},
        // 24.5 pixels: the centre of column 34 lies on the fill's edge.
        {"thirst", 435, 34, false, IsCyan, true},
        {"tired", 420, 35, true, IsGreen, false}}},
      // 1 fills the backing exactly; 0 fills nothing; 5.5 is no state.
      {0.5, 1.0, 0.0, 5.5,
       {{"hunger", 450, 35, true, IsRed, false},
        {"thirst", 435, 60, true, IsCyan, false},
        {"tired", 420, 10, false, IsGreen, false}}},
  };
  for (const Case& c : cases) {
    RunningWorld world(FixedWorldScript(c.hunger, c.thirst, c.tired, c.playerState));
    ASSERT_TRUE(world.window) << world.app.Stderr();
    const Capture capture = world.Grab("hud-" + std::to_string(c.playerState));
    ASSERT_EQ(capture.height, kWindowHeight);
    for (const Bar& bar : c.bars) {
      const std::string what = std::string(bar.name) + " with state " +
                               std::to_string(c.playerState);
      const auto backing = bar.whiteBacking ? std::function<bool(Rgb)>(IsWhite)
                                            : std::function<bool(Rgb)>(IsGrey);
      // The backing is 50 by 12: its top two rows show above the 10-high fill.
      EXPECT_EQ(Count(capture, 10, bar.y + 10, 60, bar.y + 12, backing), 100) << what;
      EXPECT_EQ(Count(capture, 10, bar.y + 12, 60, bar.y + 13, backing), 0) << what;
      // The fill, left of where the label starts, and nowhere past its end.
      const int fillEnd = std::min(bar.fillEnd, 70);
      EXPECT_EQ(Count(capture, 10, bar.y, fillEnd, bar.y + 10, bar.fill), (fillEnd - 10) * 10)
          << what;
      EXPECT_EQ(Count(capture, bar.fillEnd, bar.y, 140, bar.y + 12, bar.fill), 0) << what;
      if (bar.fillEnd > 70) {
        EXPECT_GT(Count(capture, bar.fillEnd - 1, bar.y, bar.fillEnd, bar.y + 10, bar.fill), 0)
            << what;
      } else if (bar.fillEnd < 60) {
        EXPECT_EQ(Count(capture, bar.fillEnd + 1, bar.y, 60, bar.y + 10, backing),
                  (59 - bar.fillEnd) * 10)
            << what;
      }
      // The label from x 70, on the bar's baseline, capitals 10 high.
      const int green = Count(capture, 70, bar.y, 130, bar.y + 11, IsGreen);
      const int white = Count(capture, 70, bar.y, 130, bar.y + 11, IsWhite);
      if (bar.greenLabel) {
        EXPECT_GT(green, 30) << what;
        EXPECT_EQ(white, 0) << what;
      } else {
        EXPECT_EQ(green, 0) << what;
        EXPECT_GT(white, 30) << what;
      }
    }
  }
}

TEST(HudOnScreen, CounterReadsFpsAtTheTopLeft) {
  RunningWorld world(FixedWorldScript());
  ASSERT_TRUE(world.window) << world.app.Stderr();
  const Capture capture = world.Grab("fps");
  // Baseline at 480 from x 10, in 9-pixel cells: "F", "P", "S", ":", " ",
  // then the digits of the rate, which is past its first half second.
  const int kBaseline = 480;
  const char* cells[] = {"F", "P", "S", ":"};
  for (int i = 0; i < 4; ++i) {
    const int x = 10 + 9 * i;
    EXPECT_GT(Count(capture, x, kBaseline, x + 9, kBaseline + 11, IsWhite), 6) << cells[i];
  }
  EXPECT_EQ(Count(capture, 46, kBaseline, 55, kBaseline + 11, IsWhite), 0) << "the space";
  EXPECT_GT(Count(capture, 55, kBaseline, 64, kBaseline + 11, IsWhite), 6) << "a digit";
  // "F" is a stem on the left of its cell, 10 high, with a bar along the top.
  int stem = 0;
  for (int x = 10; x < 19 && stem < 10; ++x) {
    stem = std::max(stem, Count(capture, x, kBaseline, x + 1, kBaseline + 11, IsWhite));
  }
  EXPECT_GE(stem, 9);
  EXPECT_GE(Count(capture, 10, kBaseline + 9, 19, kBaseline + 10, IsWhite), 5);
  // Nothing of the counter below its line or above it.
  EXPECT_EQ(Count(capture, 10, kBaseline - 8, 64, kBaseline - 4, IsWhite), 0);
  EXPECT_EQ(Count(capture, 10, kBaseline + 14, 64, kBaseline + 18, IsWhite), 0);
}

}  // namespace
