/*
 * Tests the reshape step: ViewportFor turns a window size into a viewport whose height is at least
 * one and whose aspect is width over height, and ReshapeView hands that to GL, stores the size and
 * leaves the model-view matrix current.
 */
#include "app/frame_cycle.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

#include "support/gl_context.h"

namespace {

TEST(Reshape, AHeightOfZeroCountsAsOne) {
  struct Case {
    int width, height;
    Viewport expected;
  };
  // A height of 0 becomes 1, so 800 by 0 gives the aspect 800 / 1 = 800.
  const Case cases[] = {
      {800, 0, {800, 1, 800.0f}},
      {500, 500, {500, 500, 1.0f}},
      {1000, 500, {1000, 500, 2.0f}},
  };
  for (const Case& c : cases) {
    const Viewport v = ViewportFor(c.width, c.height);
    EXPECT_EQ(v.width, c.expected.width);
    EXPECT_EQ(v.height, c.expected.height);
    EXPECT_FLOAT_EQ(v.aspect, c.expected.aspect);
  }
}

TEST(Reshape, SetsViewportProjectionAndStoredSize) {
  EnsureGLContext();
  WindowSize window;
  ReshapeView(window, 800, 0);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 800);
  EXPECT_EQ(viewport[3], 1);
  EXPECT_FLOAT_EQ(window.width, 800.0f);
  EXPECT_FLOAT_EQ(window.height, 1.0f);

  // gluPerspective(45, aspect, ...) puts cot(22.5 degrees) / aspect at (0, 0).
  GLfloat projection[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  // cot(22.5 degrees) is about 2.414, so projection[0] should be about 0.00302 at aspect 800.
  const float f = 1.0f / std::tan(22.5f * 3.14159265f / 180.0f);
  EXPECT_NEAR(projection[0], f / 800.0f, 1e-6);
  EXPECT_NEAR(projection[5], f, 1e-5);

  // Drawing that follows a reshape relies on model-view being the current matrix again.
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
}

}  // namespace
