#include "render/hud.h"

#include <GL/freeglut.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

struct NeedBar {
  double Needs::*value;
  float rowOffset;  // below the top of the window
  float fill[4];
  const char* label;
  double stateCode;  // playerState that turns the label green
};

constexpr NeedBar kNeedBars[] = {
    {&Needs::hunger, 50.0f, {1, 0, 0, 1}, "Hunger", kStateEating},
    {&Needs::thirst, 65.0f, {0, 1, 1, 1}, "Thirst", kStateDrinking},
    {&Needs::tired, 80.0f, {0, 1, 0, 1}, "Tired", kStateResting},
};

constexpr float kBarLeft = 10.0f;
constexpr float kBarWidth = 50.0f;  // what a need of 1 fills
constexpr float kBarHeight = 10.0f;
constexpr float kBackingStretch = 1.2f;  // the backing shows 2 pixels above the fill
constexpr int kLabelLeft = 70;
constexpr float kRateTop = 20.0f;
constexpr double kRateInterval = 0.5;

// Truncates towards zero; values beyond int, and NaN, are clamped instead
// of being undefined.
int TruncateToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

// Overlays draw in window pixels: both of the world's matrices are saved and
// reset, and the projection matrix is left current for the overlay's own.
void PushOverlayMatrices() {
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
}

// Restores both, leaving the model-view matrix current.
void PopOverlayMatrices() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// GLUT_BITMAP_9_BY_15 glyphs set pixels from 3 rows below the baseline to 11
// above it, within their 9-pixel advance.
constexpr int kGlyphAdvance = 9;
constexpr int kGlyphDescent = 3;
constexpr int kGlyphHeight = 15;

// Keeps a string's bitmaps to its own glyph cells. Mesa draws each run of
// bitmaps as one quad the size of its bitmap cache (512 x 32) and discards
// the pixels no glyph sets, so without a box every string shades a strip far
// wider than itself. Touches the scissor test's enable flag and box, and
// restores both; within a caller's box the text stays inside it.
class TextClip {
public:
  explicit TextClip(const char* text) {
    wasEnabled = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    glGetIntegerv(GL_SCISSOR_BOX, saved);
    GLint valid = GL_FALSE;
    glGetIntegerv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    if (valid != GL_TRUE) return;  // nothing will be drawn
    GLfloat raster[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, raster);
    // One pixel more on the right and the top: the renderer may round a
    // raster position a hair below a whole pixel up to it.
    const auto count = static_cast<GLint>(std::min<std::size_t>(std::strlen(text), 1 << 20));
    GLint left = static_cast<GLint>(std::floor(raster[0]));
    GLint bottom = static_cast<GLint>(std::floor(raster[1])) - kGlyphDescent;
    GLint right = left + kGlyphAdvance * count + 1;
    GLint top = bottom + kGlyphHeight + 1;
    if (wasEnabled) {
      left = std::max(left, saved[0]);
      bottom = std::max(bottom, saved[1]);
      right = std::min(right, saved[0] + saved[2]);
      top = std::min(top, saved[1] + saved[3]);
    }
    glScissor(left, bottom, std::max(right - left, 0), std::max(top - bottom, 0));
    if (!wasEnabled) glEnable(GL_SCISSOR_TEST);
    clipped = true;
  }
  ~TextClip() {
    if (!clipped) return;
    glScissor(saved[0], saved[1], saved[2], saved[3]);
    if (!wasEnabled) glDisable(GL_SCISSOR_TEST);
  }
  TextClip(const TextClip&) = delete;
  TextClip& operator=(const TextClip&) = delete;

private:
  bool wasEnabled = false;
  bool clipped = false;
  GLint saved[4] = {};
};

void DrawBarQuad(float width) {
  glBegin(GL_QUADS);
  glVertex2f(0.0f, 0.0f);
  glVertex2f(width, 0.0f);
  glVertex2f(width, kBarHeight);
  glVertex2f(0.0f, kBarHeight);
  glEnd();
}

void DrawNeedBar(const NeedBar& bar, float value, double playerState, float windowWidth,
                 float windowHeight) {
  const float y = windowHeight - bar.rowOffset;
  if (value >= 0.5f) {
    glColor4f(1, 1, 1, 1);
  } else {
    glColor4f(0.8f, 0.8f, 0.8f, 1);
  }
  glPushMatrix();
  glTranslatef(kBarLeft, y, -1.0f);
  glScalef(1.0f, kBackingStretch, 1.0f);
  DrawBarQuad(kBarWidth);
  glPopMatrix();

  // Not clamped: a need above 1 runs past the backing, below 0 to its left.
  glColor4fv(bar.fill);
  glPushMatrix();
  glTranslatef(kBarLeft, y, 0.0f);
  DrawBarQuad(value * kBarWidth);
  glPopMatrix();

  if (playerState == bar.stateCode) {
    glColor4f(0, 1, 0, 1);
  } else {
    glColor4f(1, 1, 1, 1);
  }
  DrawScreenText(bar.label, kLabelLeft, TruncateToInt(y), windowWidth, windowHeight);
}

}  // namespace

void DrawScreenText(const char* text, int x, int y, float windowWidth, float windowHeight) {
  PushOverlayMatrices();
  gluOrtho2D(0.0, windowWidth, 0.0, windowHeight);
  glRasterPos2i(x, y);
  {
    const TextClip clip(text);
    // Bytes above 127 come out negative, which GLUT skips.
    for (const char* c = text; *c != '\0'; ++c) {
      glutBitmapCharacter(GLUT_BITMAP_9_BY_15, static_cast<signed char>(*c));
    }
  }
  PopOverlayMatrices();
}

void DrawHud(const Needs& needs, float windowWidth, float windowHeight) {
  glDisable(GL_DEPTH_TEST);
  PushOverlayMatrices();
  glOrtho(0.0, windowWidth, 0.0, windowHeight, -100.0, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glBindTexture(GL_TEXTURE_2D, 0);
  // The bars are drawn from single-precision values.
  for (const NeedBar& bar : kNeedBars) {
    DrawNeedBar(bar, static_cast<float>(needs.*bar.value), needs.playerState, windowWidth,
                windowHeight);
  }

  PopOverlayMatrices();
  glEnable(GL_DEPTH_TEST);
}

std::string FrameRateCounter::Step(double dt) {
  if (!started) {
    started = true;
    fpsCountdown = kRateInterval;
    fpsCountdown -= dt;
  } else if (fpsCountdown < 0.0) {
    // The rate of this one frame; its dt is not counted down.
    // A frame too short to measure shows the largest rate.
    fpsShown = dt == 0.0 ? HUGE_VAL : 1.0 / dt;
    fpsCountdown = kRateInterval;
  } else {
    fpsCountdown -= dt;
  }
  char text[32];
  std::snprintf(text, sizeof text, "FPS: %i", TruncateToInt(fpsShown));
  return text;
}

void DrawFrameRate(FrameRateCounter& counter, double dt, float windowWidth, float windowHeight) {
  const std::string text = counter.Step(dt);
  glColor4f(1, 1, 1, 1);
  DrawScreenText(text.c_str(), 10, TruncateToInt(windowHeight - kRateTop), windowWidth,
                 windowHeight);
}
