#include "render/hud.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/gl_context.h"

namespace {

constexpr Pixel kBlack{0, 0, 0};
constexpr Pixel kWhite{255, 255, 255};
constexpr Pixel kGrey{204, 204, 204};
constexpr Pixel kRed{255, 0, 0};
constexpr Pixel kCyan{0, 255, 255};
constexpr Pixel kGreen{0, 255, 0};

// How many pixels of the rectangle [x0, x1) x [y0, y1) have the colour.
int CountPixels(int x0, int y0, int x1, int y1, Pixel colour) {
  std::vector<unsigned char> rgb(static_cast<std::size_t>((x1 - x0) * (y1 - y0)) * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(x0, y0, x1 - x0, y1 - y0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  int count = 0;
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    if (Pixel{rgb[i], rgb[i + 1], rgb[i + 2]} == colour) ++count;
  }
  return count;
}

// Both matrices and the matrix mode, to compare before and after a drawing.
struct MatrixState {
  GLfloat modelView[16];
  GLfloat projection[16];
  GLint mode;

  static MatrixState Now() {
    MatrixState state;
    glGetFloatv(GL_MODELVIEW_MATRIX, state.modelView);
    glGetFloatv(GL_PROJECTION_MATRIX, state.projection);
    glGetIntegerv(GL_MATRIX_MODE, &state.mode);
    return state;
  }
};

void ExpectRestored(const MatrixState& before) {
  const MatrixState after = MatrixState::Now();
  for (int i = 0; i < 16; ++i) {
    EXPECT_FLOAT_EQ(after.modelView[i], before.modelView[i]) << i;
    EXPECT_FLOAT_EQ(after.projection[i], before.projection[i]) << i;
  }
  EXPECT_EQ(after.mode, GL_MODELVIEW);
}

// A scene-like starting point: some perspective and a moved model-view, so
// that a drawing that forgets to restore them shows.
class Overlay : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureGLContext();
    glViewport(0, 0, 500, 500);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1, 2, 3);
    glBindTexture(GL_TEXTURE_2D, 0);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  void TearDown() override {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
};

TEST_F(Overlay, HudBarsShowTheNeedsOverTheirBackings) {
  const MatrixState before = MatrixState::Now();
  DrawHud(Needs{.hunger = 1.5, .thirst = 0.49, .tired = 0.5, .playerState = 0}, 500, 500);
  ExpectRestored(before);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(BoundTexture(), 0u);

  struct Probe {
    const char* what;
    int x, y;
    Pixel expected;
  };
  const Probe probes[] = {
      // hunger 1.5 at y 450: white backing (at least 0.5), red fill 75 long.
      {"hunger fill start", 10, 450, kRed},
      {"hunger fill past the backing", 65, 455, kRed},
      {"hunger backing above the fill", 30, 460, kWhite},
      {"hunger backing top row", 59, 461, kWhite},
      {"above the hunger backing", 30, 462, kBlack},
      // thirst 0.49 at y 435: grey backing, cyan fill 24.5 long.
      {"thirst fill", 33, 440, kCyan},
      {"thirst backing after the fill", 35, 440, kGrey},
      {"thirst backing end", 59, 435, kGrey},
      {"after the thirst backing", 60, 440, kBlack},
      {"thirst backing above the fill", 20, 445, kGrey},
      // tired 0.5 at y 420: white backing, green fill 25 long.
      {"tired fill", 34, 420, kGreen},
      {"tired backing after the fill", 35, 425, kWhite},
      {"below the tired bar", 30, 419, kBlack},
      {"left of the bars", 9, 440, kBlack},
  };
  for (const Probe& p : probes) EXPECT_EQ(BackBufferPixel(p.x, p.y), p.expected) << p.what;
  // The "Hunger" label covers the end of the fill, so look at whole columns:
  // red reaches x 84 and no further.
  EXPECT_GT(CountPixels(84, 450, 85, 460, kRed), 0);
  EXPECT_EQ(CountPixels(85, 440, 500, 470, kRed), 0);
}

TEST_F(Overlay, PlayerStateTurnsOnlyItsOwnLabelGreen) {
  struct Case {
    double state;
    int greenRow;  // baseline of the green label, 0 for none
  };
  const Case cases[] = {{5, 450}, {6, 435}, {7, 420}, {5.5, 0}, {0, 0}};
  const int kRows[] = {450, 435, 420};
  for (const Case& c : cases) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawHud(Needs{.playerState = c.state}, 500, 500);
    for (int row : kRows) {
      // Letters stand on the baseline at x 70; 9 by 15 capitals are 10 high.
      const int green = CountPixels(70, row, 130, row + 11, kGreen);
      const int white = CountPixels(70, row, 130, row + 11, kWhite);
      if (row == c.greenRow) {
        EXPECT_GT(green, 20) << "state " << c.state << " row " << row;
        EXPECT_EQ(white, 0) << "state " << c.state << " row " << row;
      } else {
        EXPECT_EQ(green, 0) << "state " << c.state << " row " << row;
        EXPECT_GT(white, 20) << "state " << c.state << " row " << row;
      }
    }
  }
}

TEST_F(Overlay, ScreenTextDrawsInTheCurrentColourAndRestoresTheMatrices) {
  glColor4f(1, 0, 0, 1);
  const MatrixState before = MatrixState::Now();
  DrawScreenText("Hunger", 100, 200, 500, 500);
  ExpectRestored(before);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  float colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_FLOAT_EQ(colour[0], 1.0f);
  EXPECT_FLOAT_EQ(colour[1], 0.0f);

  // Six 9-pixel cells from x 100, standing on y 200.
  EXPECT_GT(CountPixels(100, 200, 154, 212, kRed), 30);
  EXPECT_EQ(CountPixels(154, 190, 200, 220, kRed), 0);
  EXPECT_EQ(CountPixels(100, 212, 154, 230, kRed), 0);
  EXPECT_EQ(CountPixels(60, 190, 100, 220, kRed), 0);
}

TEST_F(Overlay, FrameRateIsWhiteAtTheTopLeft) {
  glColor4f(1, 0, 0, 1);
  FrameRateCounter counter;
  glViewport(0, 0, 500, 400);
  const MatrixState before = MatrixState::Now();
  DrawFrameRate(counter, 0.125, 500, 400);
  ExpectRestored(before);
  // A 400-high window puts the baseline at 380; "FPS: 0" is six cells.
  EXPECT_GT(CountPixels(10, 380, 64, 392, kWhite), 30);
  EXPECT_EQ(CountPixels(0, 0, 500, 376, kWhite), 0);
  EXPECT_EQ(CountPixels(0, 0, 500, 500, kRed), 0);
}

TEST(FrameRateCounter, CountsDownHalfASecondThenShowsOneFramesRate) {
  // A steady frame time of 0.125 s.
  struct Step {
    double countdown;
    const char* text;
  };
  const Step steps[] = {
      {0.375, "FPS: 0"}, {0.25, "FPS: 0"}, {0.125, "FPS: 0"}, {0.0, "FPS: 0"},
      {-0.125, "FPS: 0"}, {0.5, "FPS: 8"}, {0.375, "FPS: 8"},
  };
  FrameRateCounter counter;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    EXPECT_EQ(counter.Step(0.125), steps[i].text) << "frame " << i + 1;
    EXPECT_DOUBLE_EQ(counter.fpsCountdown, steps[i].countdown) << "frame " << i + 1;
  }
}

TEST(FrameRateCounter, ShowsTheRateOfTheFrameThatFindsTheCountdownExpired) {
  FrameRateCounter counter;
  counter.Step(0.6);  // the long first frame counts down past 0
  EXPECT_EQ(counter.Step(0.02), "FPS: 50");
  EXPECT_EQ(counter.Step(0.001), "FPS: 50");
}

TEST(FrameRateCounter, RatesBeyondAnIntAreClampedNotUndefined) {
  struct Case {
    double dt;
    const char* text;
  };
  const Case cases[] = {
      {0.0, "FPS: 2147483647"},
      {1e-12, "FPS: 2147483647"},
      {1.0 / 2147483647.0, "FPS: 2147483647"},
      {3.0, "FPS: 0"},
  };
  for (const Case& c : cases) {
    FrameRateCounter counter{true, -1.0, 0.0};  // expired: this frame is shown
    EXPECT_EQ(counter.Step(c.dt), c.text) << c.dt;
  }
}

}  // namespace
