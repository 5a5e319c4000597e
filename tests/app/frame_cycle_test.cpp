#include "app/frame_cycle.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

#include "app/init_scene.h"
#include "support/gl_context.h"

namespace {

TEST(Reshape, AHeightOfZeroCountsAsOne) {
  struct Case {
    int width, height;
    Viewport expected;
  };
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
  TextureCache cache;
  FrameTimer timer;
  Camera camera;
  ScriptHost script([](const char*) {}, TENDWELL_SOURCE_DIR "/Data/Scripts/AgentWorld.lua");
  Shell shell{cache, timer, camera, script};

  ReshapeView(shell, 800, 0);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 800);
  EXPECT_EQ(viewport[3], 1);
  EXPECT_FLOAT_EQ(shell.windowWidth, 800.0f);
  EXPECT_FLOAT_EQ(shell.windowHeight, 1.0f);

  // gluPerspective(45, aspect, ...) puts cot(22.5 degrees) / aspect at (0, 0).
  GLfloat projection[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  const float f = 1.0f / std::tan(22.5f * 3.14159265f / 180.0f);
  EXPECT_NEAR(projection[0], f / 800.0f, 1e-6);
  EXPECT_NEAR(projection[5], f, 1e-5);

  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
}

TEST(StartUp, CentresTheWindowWithIntegerHalving) {
  struct Case {
    int screenWidth, screenHeight, x, y;
  };
  const Case cases[] = {{1920, 1080, 710, 290}, {1365, 768, 432, 134}, {1280, 1024, 390, 262}};
  for (const Case& c : cases) {
    const WindowPosition p = CentredWindowPosition(c.screenWidth, c.screenHeight, 500, 500);
    EXPECT_EQ(p.x, c.x) << c.screenWidth;
    EXPECT_EQ(p.y, c.y) << c.screenHeight;
  }
}

}  // namespace
