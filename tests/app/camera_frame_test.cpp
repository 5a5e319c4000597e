// The camera's part of the frame: the pick before the flying step, flying
// while the middle button is held, and the height limit of the drawing.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

#include "app/frame_cycle.h"
#include "app/init_scene.h"
#include "support/gl_context.h"
#include "support/test_shell.h"

namespace {

class CameraFrameTest : public testing::Test {
protected:
  CameraFrameTest() {
    shell.input.mouseX = 250.0f;
    shell.input.mouseY = 250.0f;
  }

  TestShell objects;
  FakeCounter& clock = objects.clock;
  Camera& camera = objects.camera;
  Shell& shell = objects.shell;
};

TEST_F(CameraFrameTest, HoldingTheMiddleButtonFliesTenUnitsASecondAlongTheView) {
  const Vec3 start = camera.position;
  const Vec3 view = camera.view;
  shell.input.flyHeld = true;
  for (int frame = 0; frame < 4; ++frame) {
    clock.now += 250;
    UpdateFrame(shell);
  }
  const Vec3 moved = camera.position - start;
  EXPECT_NEAR(moved.x, view.x * 10, 1e-4f);
  EXPECT_NEAR(moved.y, view.y * 10, 1e-4f);
  EXPECT_NEAR(moved.z, view.z * 10, 1e-4f);

  shell.input.flyHeld = false;
  const Vec3 stopped = camera.position;
  clock.now += 250;
  UpdateFrame(shell);
  EXPECT_EQ(camera.position, stopped);
}

TEST_F(CameraFrameTest, ThePickUsesThePoseFromBeforeTheFlyingStep) {
  shell.input.flyHeld = true;
  camera.view = {0.0f, 0.0f, 1.0f};  // level: the pick finds no ground
  clock.now += 1000;
  UpdateFrame(shell);
  EXPECT_EQ(shell.pickedPoint, (Vec3{0, 0, 0}));
  EXPECT_NEAR(camera.position.z, 4.0f, 1e-4f);

  SetStartPose(camera);
  clock.now += 1000;
  UpdateFrame(shell);
  EXPECT_NEAR(shell.pickedPoint.x, 10.5f, 1e-3f);
  EXPECT_NEAR(shell.pickedPoint.z, 8.434f, 1e-3f);
}

TEST_F(CameraFrameTest, TheDrawnEyeNeverGoesBelowHeightFour) {
  EnsureGLContext();
  ReshapeView(shell.window, 500, 500);
  struct Case {
    float y, expected;
  };
  const Case cases[] = {{1.5f, 4.0f}, {-30.0f, 4.0f}, {4.0f, 4.0f}, {4.25f, 4.25f}};
  for (const Case& c : cases) {
    camera.position = {3.0f, c.y, 7.0f};
    DrawFrame(shell, shell.frameTimer.Delta());
    // The stored position changes, not only the picture.
    EXPECT_EQ(camera.position, (Vec3{3.0f, c.expected, 7.0f})) << c.y;
    // The drawing parts restore the model-view matrix, so what is left is
    // the camera's look-at transform: the eye sits at the origin.
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    const Vec3 eye = camera.position;
    EXPECT_NEAR(m[0] * eye.x + m[4] * eye.y + m[8] * eye.z + m[12], 0.0f, 1e-4f) << c.y;
    EXPECT_NEAR(m[1] * eye.x + m[5] * eye.y + m[9] * eye.z + m[13], 0.0f, 1e-4f) << c.y;
    EXPECT_NEAR(m[2] * eye.x + m[6] * eye.y + m[10] * eye.z + m[14], 0.0f, 1e-4f) << c.y;
  }
}

}  // namespace
