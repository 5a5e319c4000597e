#include "camera/ground_pick.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const float kHalfRoot3 = std::sqrt(3.0f) / 2.0f;

Camera At(Vec3 position, Vec3 view) {
  Camera camera;
  camera.position = position;
  camera.view = view;
  return camera;
}

Camera StartPose() { return At({10.5f, 25.0f, -6.0f}, {0.0f, -kHalfRoot3, 0.5f}); }

TEST(PickGround, FindsTheGroundUnderThePointer) {
  struct Case {
    const char* what;
    Camera camera;
    float width, height, mouseX, mouseY;
    Vec3 expected;
  };
  const Case cases[] = {
      {"centre", StartPose(), 500, 500, 250, 250, {10.5f, 0, -6 + 25 / std::sqrt(3.0f)}},
      {"before any movement", StartPose(), 500, 500, 0, 0, {25.838f, 0, 26.144f}},
      {"bottom right", StartPose(), 500, 500, 500, 500, {0.994f, 0, -2.543f}},
      {"top centre", StartPose(), 500, 500, 250, 0, {10.5f, 0, 26.144f}},
      {"left middle", StartPose(), 500, 500, 0, 250, {22.237f, 0, 8.434f}},
      // The aspect factor widens only the vertical offset.
      {"wide top centre", StartPose(), 1000, 500, 500, 0, {10.5f, 0, 59.527f}},
      {"wide left middle", StartPose(), 1000, 500, 0, 250, {22.237f, 0, 8.434f}},
      // Pointer positions are truncated to whole pixels.
      {"fractional pointer", StartPose(), 500, 500, 250.9f, 249.6f,
       {10.5f, 0, -6 + 25 / std::sqrt(3.0f)}},
      // A ray pointing up meets the ground behind the eye.
      {"behind the eye", At({10, 5, 0}, {0, 0.5f, kHalfRoot3}), 500, 500, 250, 250,
       {10, 0, -8.660f}},
  };
  for (const Case& c : cases) {
    const Vec3 p = PickGround(c.camera, c.width, c.height, c.mouseX, c.mouseY);
    EXPECT_NEAR(p.x, c.expected.x, 1e-3f) << c.what;
    EXPECT_NEAR(p.y, 0.0f, 1e-4f) << c.what;
    EXPECT_NEAR(p.z, c.expected.z, 1e-3f) << c.what;
  }
}

TEST(PickGround, ARayNearlyParallelToTheGroundGivesTheOrigin) {
  struct Case {
    Vec3 view;
    float mouseY;
  };
  const Case cases[] = {
      {{0, 0, 1}, 250},          // exactly level
      {{0, -0.0099f, 1}, 250},   // just inside the threshold
      {{0, 0.02f, 1}, 265},      // raised sight, pointer just below the centre
  };
  for (const Case& c : cases) {
    const Vec3 p = PickGround(At({10, 5, 0}, c.view), 500, 500, 250, c.mouseY);
    EXPECT_EQ(p, (Vec3{0, 0, 0})) << c.view.y << " at y " << c.mouseY;
  }
  // Just outside the threshold the ray is followed, however far.
  const Vec3 far = PickGround(At({10, 5, 0}, {0, -0.011f, 1}), 500, 500, 250, 250);
  EXPECT_NEAR(far.z, 5 / 0.011f, 1.0f);
}

TEST(PickGround, UsesTheStoredViewUnnormalisedForTheRay) {
  // A view twice as long doubles the sight in the ray, so the same pointer
  // offset turns the ray half as far: the pick lands nearer the centre pick.
  const Vec3 unit = PickGround(StartPose(), 500, 500, 0, 250);
  const Vec3 twice = PickGround(At({10.5f, 25, -6}, {0, -2 * kHalfRoot3, 1}), 500, 500, 0, 250);
  EXPECT_NEAR(unit.x, 22.237f, 1e-3f);
  EXPECT_NEAR(twice.x, 10.5f + (22.237f - 10.5f) / 2, 1e-3f);
  EXPECT_NEAR(twice.z, unit.z, 1e-3f);
}

TEST(PickGround, AWindowOfNoWidthPicksNothing) {
  const Vec3 p = PickGround(StartPose(), 0, 500, 0, 250);
  EXPECT_EQ(p, (Vec3{0, 0, 0}));
}

}  // namespace
