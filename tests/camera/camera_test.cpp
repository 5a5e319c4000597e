/*
 * Checks the rotation matrix and the camera against worked values: SetAxisAngle turns points about
 * a normalised axis, Turn derives pitch, yaw, view and left from mouse deltas and clamps the
 * pitch, ClampAngles folds the yaw, and Apply multiplies a look-at onto the current GL modelview.
 * Each case builds a fresh Camera, so it starts from the default pose that the constructor test
 * pins down. Only the Apply test needs a GL context, which EnsureGLContext makes before any GL
 * call.
 */
#include "camera/camera.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

#include "support/gl_context.h"

namespace {

// The sine of 60 degrees: the vertical and horizontal parts of a sight pitched 60 or 30 degrees.
const float kHalfRoot3 = std::sqrt(3.0f) / 2.0f;
const float kOneDegree = 3.14159265f / 180.0f;

// Compares each component within a tolerance, so rounding in the sines and cosines of the rotation
// still passes.
void ExpectNear(Vec3 actual, Vec3 expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(RotationMatrix, TurnsByTheRightHandRuleAboutANormalisedAxis) {
  struct Case {
    Vec3 axis;
    float degrees;
    Vec3 point, expected;
  };
  // About the diagonal (1, 1, 1) a turn of 120 degrees cycles the axes, so x goes to y.
  const Case cases[] = {
      {{1, 0, 0}, 90, {0, 0, 1}, {0, -1, 0}},
      {{0, 0, 1}, 90, {1, 0, 0}, {0, 1, 0}},
      // A long axis is normalised first.
      {{0, 0, 2}, 90, {1, 0, 0}, {0, 1, 0}},
      {{0, 0, 2}, 90, {0, 1, 0}, {-1, 0, 0}},
      {{0, 3, 0}, 180, {1, 2, 0}, {-1, 2, 0}},
      {{1, 1, 1}, 120, {1, 0, 0}, {0, 1, 0}},
      {{0, 1, 0}, 0, {4, 5, 6}, {4, 5, 6}},
  };
  for (const Case& c : cases) {
    RotationMatrix rotation;
    rotation.SetAxisAngle(c.axis, c.degrees);
    SCOPED_TRACE(testing::Message() << "axis (" << c.axis.x << ", " << c.axis.y << ", "
                                    << c.axis.z << ") by " << c.degrees);
    ExpectNear(rotation.TransformPoint(c.point), c.expected);
  }
}

TEST(RotationMatrix, HasNoTranslationAndAFixedLastRow) {
  RotationMatrix rotation;
  for (float& element : rotation.m) element = 7.0f;  // every element is overwritten
  rotation.SetAxisAngle({0.3f, -1.0f, 0.5f}, 33.0f);
  // Indices 3, 7, 11 and 12 to 14 must be zero and 15 must be one, so the origin maps to itself.
  for (int row = 0; row < 3; ++row) EXPECT_EQ(rotation.m[4 * row + 3], 0.0f);
  EXPECT_EQ(rotation.m[12], 0.0f);
  EXPECT_EQ(rotation.m[13], 0.0f);
  EXPECT_EQ(rotation.m[14], 0.0f);
  EXPECT_EQ(rotation.m[15], 1.0f);
  ExpectNear(rotation.TransformPoint({0, 0, 0}), {0, 0, 0});
}

TEST(Camera, ConstructedInTheDefaultPose) {
  const Camera camera;
  EXPECT_EQ(camera.position, (Vec3{0, 0, -10}));
  EXPECT_EQ(camera.view, (Vec3{0, 0, 1}));
  EXPECT_EQ(camera.up, (Vec3{0, 1, 0}));
  EXPECT_EQ(camera.left, (Vec3{1, 0, 0}));
  EXPECT_EQ(camera.pitch, 0.0f);
  EXPECT_EQ(camera.yaw, 0.0f);
}

TEST(Camera, TurnDerivesViewAndLeftFromTheAngles) {
  struct Case {
    float pitch, yaw;
    int deltaX, deltaY;
    float expectedPitch, expectedYaw;
    Vec3 view, left;
  };
  const float s1 = std::sin(kOneDegree), c1 = std::cos(kOneDegree);
  // Four pixels make one degree and a rightward delta lowers the yaw: 4 gives yaw -1, 120 down
  // gives pitch 30, and -360 gives yaw +90. The view is (sin yaw cos pitch, -sin pitch, cos yaw
  // cos pitch) and left is (cos yaw, 0, -sin yaw); at pitch 60 and yaw 90 that is (0.5, -0.866, 0)
  // and (0, 0, -1).
  const Case cases[] = {
      // The start pose: no mouse movement yet.
      {60, 0, 0, 0, 60, 0, {0, -kHalfRoot3, 0.5f}, {1, 0, 0}},
      // Moving right by four pixels turns the sight a degree towards -x.
      {0, 0, 4, 0, 0, -1, {-s1, 0, c1}, {c1, 0, s1}},
      // Moving down looks down.
      {0, 0, 0, 120, 30, 0, {0, -0.5f, kHalfRoot3}, {1, 0, 0}},
      // The yaw turns only the horizontal part of the sight.
      {60, 0, -360, 0, 60, 90, {0.5f, -kHalfRoot3, 0}, {0, 0, -1}},
      {-45, 180, 0, 0, -45, 180, {0, std::sqrt(0.5f), -std::sqrt(0.5f)}, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    Camera camera;
    camera.pitch = c.pitch;
    camera.yaw = c.yaw;
    camera.Turn(c.deltaX, c.deltaY);
    SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " yaw " << c.yaw << " deltas ("
                                    << c.deltaX << ", " << c.deltaY << ")");
    EXPECT_FLOAT_EQ(camera.pitch, c.expectedPitch);
    EXPECT_FLOAT_EQ(camera.yaw, c.expectedYaw);
    ExpectNear(camera.view, c.view);
    ExpectNear(camera.left, c.left);
    EXPECT_NEAR(Length(camera.view), 1.0f, 1e-6f);
    EXPECT_NEAR(Length(camera.left), 1.0f, 1e-6f);
    EXPECT_EQ(camera.up, (Vec3{0, 1, 0}));
    EXPECT_EQ(camera.position, (Vec3{0, 0, -10}));  // turning never moves the eye
  }
}

TEST(Camera, TurnClampsThePitchShortOfStraightUpOrDown) {
  struct Case {
    float pitch;
    int deltaY;
    float expected;
  };
  // 89 + 3/4 = 89.75 stays under the limit, while 88 + 8/4 = 90 is clamped to 89.9.
  const Case cases[] = {{88, 8, 89.9f}, {-88, -8, -89.9f}, {0, 10000, 89.9f}, {89, 3, 89.75f}};
  for (const Case& c : cases) {
    Camera camera;
    camera.pitch = c.pitch;
    camera.Turn(0, c.deltaY);
    EXPECT_FLOAT_EQ(camera.pitch, c.expected) << c.pitch << " + " << c.deltaY << " / 4";
    // Even at the limit the sight is not vertical, so left stays defined.
    EXPECT_NEAR(Length(camera.left), 1.0f, 1e-5f);
    EXPECT_NEAR(camera.left.y, 0.0f, 1e-6f);
  }
}

TEST(Camera, ClampAnglesFoldsTheYawOnlyBackIntoPlusMinus360) {
  struct Case {
    float yaw, expected;
  };
  // A yaw of exactly 360 or -360 is kept, so 720 stops at 360, and 1085 comes down twice, through
  // 725, to 5.
  const Case cases[] = {{725, 5},   {720, 360},   {-725, -5}, {-720, -360}, {359, 359},
                        {-359, -359}, {360, 360}, {-360, -360}, {1085, 5},  {0, 0}};
  for (const Case& c : cases) {
    Camera camera;
    camera.yaw = c.yaw;
    camera.ClampAngles();
    EXPECT_FLOAT_EQ(camera.yaw, c.expected) << c.yaw;
  }
}

// The look-at transform takes the eye to the origin and the point one unit
// along the sight to (0, 0, -1), with the world's up on the screen's up.
TEST(Camera, ApplyMultipliesTheLookAtTransformOntoTheModelView) {
  EnsureGLContext();
  Camera camera;
  camera.position = {10.5f, 25.0f, -6.0f};
  camera.pitch = 60.0f;
  // A turn of zero pixels derives view and left from the 60-degree pitch without changing either
  // angle.
  camera.Turn(0, 0);

  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  camera.Apply();
  GLfloat m[16];  // column-major
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  // In column-major storage row r of column c is m[4c + r]; this applies the upper three rows,
  // translation included.
  const auto transform = [&m](Vec3 p) {
    return Vec3{m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
                m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
  };
  ExpectNear(transform(camera.position), {0, 0, 0}, 1e-4f);
  ExpectNear(transform(camera.position + camera.view), {0, 0, -1}, 1e-4f);
  // The camera's left vector, (1, 0, 0) at yaw 0, lands on the screen's -x.
  ExpectNear(transform(camera.position + camera.left), {-1, 0, 0}, 1e-4f);
  EXPECT_GT(transform(camera.position + camera.up).y, 0.0f);

  // Multiplied onto what is there, not loaded over it.
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -3.0f);
  camera.Apply();
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  ExpectNear(transform(camera.position), {0, 0, -3}, 1e-4f);
  // Resets the modelview so that later GL use starts from the identity.
  glLoadIdentity();
}

}  // namespace
