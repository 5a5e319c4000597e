// DrawScreenText clips each string to its glyph cells: the pixels must be
// those of the same glyphs drawn without a box, and the scissor state the
// caller had must come back.

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/hud.h"
#include "support/gl_context.h"

namespace {

int Differing(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  int count = 0;
  for (std::size_t i = 0; i < a.size(); ++i) count += a[i] != b[i] ? 1 : 0;
  return count;
}

class ScreenText : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureGLContext();
    glViewport(0, 0, 500, 500);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glScissor(0, 0, 500, 500);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4f(1, 1, 1, 1);
  }
  void TearDown() override { glDisable(GL_SCISSOR_TEST); }

  // The glyphs as GLUT draws them with no box, where DrawScreenText puts
  // them: the window pixel (x, y) of a projection of windowWidth by
  // windowHeight over the 500 x 500 viewport.
  static void DrawUnclipped(const std::string& text, int x, int y, float windowWidth,
                            float windowHeight) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0, windowWidth, 0, windowHeight);
    glRasterPos2i(x, y);
    for (char c : text) glutBitmapCharacter(GLUT_BITMAP_9_BY_15, c);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
  }
};

TEST_F(ScreenText, EveryGlyphKeepsAllItsPixels) {
  std::string glyphs;
  for (int c = 1; c < 128; ++c) glyphs += static_cast<char>(c);
  struct Case {
    const char* what;
    int x, y;
    float windowWidth, windowHeight;
  };
  const Case cases[] = {
      {"at whole pixels", 3, 200, 500, 500},
      {"at the bottom edge", 3, 0, 500, 500},
      // A projection twice the viewport puts the raster position on half pixels.
      {"between pixels", 7, 401, 1000, 1000},
      // 50 of 625 lands at 39.99998 of 500, which the renderer takes as 40.
      {"just below whole pixels", 50, 260, 625, 625},
  };
  for (const Case& c : cases) {
    // Each glyph alone, so that every one of them is also a string's last,
    // in a square round its cell.
    const int left = static_cast<int>(static_cast<float>(c.x) * 500 / c.windowWidth) - 10;
    const int bottom =
        std::max(static_cast<int>(static_cast<float>(c.y) * 500 / c.windowHeight) - 10, 0);
    for (char glyph : glyphs) {
      const std::string text(1, glyph);
      glClear(GL_COLOR_BUFFER_BIT);
      DrawUnclipped(text, c.x, c.y, c.windowWidth, c.windowHeight);
      const std::vector<unsigned char> expected = BackBufferRgb(left, bottom, 40, 40);
      glClear(GL_COLOR_BUFFER_BIT);
      DrawScreenText(text.c_str(), c.x, c.y, c.windowWidth, c.windowHeight);
      EXPECT_EQ(Differing(BackBufferRgb(left, bottom, 40, 40), expected), 0)
          << c.what << ", glyph " << static_cast<int>(glyph);
    }
    // Rows of 50 glyphs, 450 pixels wide.
    for (std::size_t first = 0; first < glyphs.size(); first += 50) {
      const std::string row = glyphs.substr(first, 50);
      glClear(GL_COLOR_BUFFER_BIT);
      DrawUnclipped(row, c.x, c.y, c.windowWidth, c.windowHeight);
      const std::vector<unsigned char> expected = BackBufferRgb();
      glClear(GL_COLOR_BUFFER_BIT);
      DrawScreenText(row.c_str(), c.x, c.y, c.windowWidth, c.windowHeight);
      EXPECT_EQ(Differing(BackBufferRgb(), expected), 0) << c.what << ", glyphs from " << first + 1;
    }
  }
}

TEST_F(ScreenText, LeavesTheScissorTestAsItFoundIt) {
  struct Case {
    bool enabled;
    GLint box[4];
  };
  const Case cases[] = {
      {false, {0, 0, 500, 500}}, {false, {5, 6, 7, 8}}, {true, {90, 190, 30, 40}}};
  for (const Case& c : cases) {
    glScissor(c.box[0], c.box[1], c.box[2], c.box[3]);
    if (c.enabled) glEnable(GL_SCISSOR_TEST);
    DrawScreenText("Thirst", 100, 200, 500, 500);
    EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), c.enabled ? GL_TRUE : GL_FALSE);
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(box[i], c.box[i]) << "box element " << i;
    glDisable(GL_SCISSOR_TEST);
  }
}

TEST_F(ScreenText, StaysInsideTheCallersBox) {
  glClear(GL_COLOR_BUFFER_BIT);
  DrawUnclipped("Hunger", 100, 200, 500, 500);
  std::vector<unsigned char> expected = BackBufferRgb();
  // Only the first three cells, x 100 to 126, may show.
  for (int y = 0; y < 500; ++y) {
    for (int x = 0; x < 500; ++x) {
      if (x >= 100 && x < 127) continue;
      for (int k = 0; k < 3; ++k) expected[(y * 500 + x) * 3 + k] = 0;
    }
  }
  glClear(GL_COLOR_BUFFER_BIT);
  glScissor(100, 0, 27, 500);
  glEnable(GL_SCISSOR_TEST);
  DrawScreenText("Hunger", 100, 200, 500, 500);
  glDisable(GL_SCISSOR_TEST);
  EXPECT_EQ(Differing(BackBufferRgb(), expected), 0);
}

}  // namespace
