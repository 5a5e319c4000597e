/*
 * Tests DrawWorldView, the PickMarker bobbing state and DrawPickMarker. Feedback captures are cut
 * into groups of 12 triangles, one cube per object in drawing order, and each group's bounding box
 * is compared with where the object should stand. A top-down orthographic render reads one pixel
 * per object to check that each kind of object gets its own texture. Tests also check that the
 * model-view matrix comes back unchanged. Pure PickMarker tests trace the phase and speed frame by
 * frame.
 */
#include "render/world_view.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/gl_context.h"
#include "support/gl_feedback.h"

namespace {

// Absolute tolerance for positions after the matrices.
constexpr float kTolerance = 1e-3f;
// Feedback mode returns each quad of the unit cube as two triangles.
constexpr std::size_t kCubeTriangles = 12;

// An axis-aligned box given by its lowest and highest corners.
struct Box {
  Vec3 low, high;
};

// Starts from the first vertex and widens per axis, so corners must not be empty.
Box Bounds(const std::vector<FeedbackVertex>& corners) {
  Box box{corners.front().position, corners.front().position};
  for (const FeedbackVertex& v : corners) {
    box.low = {std::min(box.low.x, v.position.x), std::min(box.low.y, v.position.y),
               std::min(box.low.z, v.position.z)};
    box.high = {std::max(box.high.x, v.position.x), std::max(box.high.y, v.position.y),
                std::max(box.high.z, v.position.z)};
  }
  return box;
}

// Each of the six bounds must match within kTolerance.
void ExpectBox(const Box& box, const Box& expected, const std::string& what) {
  EXPECT_NEAR(box.low.x, expected.low.x, kTolerance) << what;
  EXPECT_NEAR(box.low.y, expected.low.y, kTolerance) << what;
  EXPECT_NEAR(box.low.z, expected.low.z, kTolerance) << what;
  EXPECT_NEAR(box.high.x, expected.high.x, kTolerance) << what;
  EXPECT_NEAR(box.high.y, expected.high.y, kTolerance) << what;
  EXPECT_NEAR(box.high.z, expected.high.z, kTolerance) << what;
}

// An object of width w and height h standing on the ground at (x, z).
Box Standing(float x, float z, float w, float bottom, float top) {
  // w sets the footprint in both x and z, and bottom and top set the y range. For example, (8, 9,
  // 0.9, 0, 1) gives (7.55, 0, 8.55) to (8.45, 1, 9.45).
  return {{x - w / 2, bottom, z - w / 2}, {x + w / 2, top, z + w / 2}};
}

// All four components of the current colour must be 1.
void ExpectWhite() {
  float colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  for (float c : colour) EXPECT_FLOAT_EQ(c, 1.0f);
}

// The model-view must match element by element, and the matrix mode must be back to model-view.
void ExpectModelViewUnchanged(const GLfloat before[16]) {
  GLfloat after[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, after);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(after[i], before[i]) << i;
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
}

// Two food items share one place, and caffeine is empty, so this world draws eight cubes.
const WorldPositions kWorld{
    .food = {{3.5f, 7.5f}, {3.5f, 7.5f}},
    .water = {{5, 6}},
    .caffeine = {},
    .walls = {{8, 9}},
    .fridge = {3, 3},
    .player = {10, 12},
    .sink = {18, 3},
    .bed = {18, 18},
};

class WorldView : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureGLContext();
    glEnable(GL_TEXTURE_2D);
    glMatrixMode(GL_MODELVIEW);
  }
};

// The current colour is set to dark grey before drawing. Each vertex must still come out with full
// red, and white must be current afterwards.
TEST_F(WorldView, StandsEveryObjectOnTheGroundAtItsPosition) {
  SceneTextures textures;
  textures.playerTexture = SolidTexture(1, 2, 3);
  glColor4f(0.2f, 0.2f, 0.2f, 1.0f);

  GLfloat before[16];
  const auto primitives = CaptureFeedback(
      [&] {
        glTranslatef(0.0f, 0.5f, 0.0f);  // the frame cycle's lift
        // Read after the lift, so DrawWorldView must return to the lifted matrix, not to identity.
        glGetFloatv(GL_MODELVIEW_MATRIX, before);
        DrawWorldView(kWorld, textures);
        ExpectModelViewUnchanged(before);
      },
      32.0f);

  // Drawing order: food, water, caffeine, walls, fridge, sink, bed, agent;
  // both food items at the same place are drawn.
  const Box expected[] = {
      Standing(3.5f, 7.5f, 0.5f, 0, 0.5f),      Standing(3.5f, 7.5f, 0.5f, 0, 0.5f),
      Standing(5, 6, 0.5f, 0, 0.5f),            Standing(8, 9, 0.9f, 0, 1),
      Standing(3, 3, 0.9f, 0, 2),               Standing(18, 3, 0.9f, 0, 2),
      Standing(18, 18, 0.9f, 0, 2),             Standing(10, 12, 0.95f, 0.025f, 1.975f),
  };
  // Eight objects of 12 triangles each.
  ASSERT_EQ(primitives.size(), std::size(expected) * kCubeTriangles);
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const std::vector<FeedbackPrimitive> cube(primitives.begin() + i * kCubeTriangles,
                                              primitives.begin() + (i + 1) * kCubeTriangles);
    const auto corners = AllVertices(cube);
    ExpectBox(Bounds(corners), expected[i], "object " + std::to_string(i));
    for (const FeedbackVertex& v : corners) EXPECT_FLOAT_EQ(v.colour[0], 1.0f);
  }
  // The agent is drawn last, so its texture stays bound.
  EXPECT_EQ(BoundTexture(), textures.playerTexture);
  ExpectWhite();
  glDeleteTextures(1, &textures.playerTexture);
}

// With every list empty, only the fridge, sink, bed and agent remain. They are four cubes, centred
// at the given positions in that order.
TEST_F(WorldView, WithEveryListEmptyTheFixturesAndTheAgentStillStand) {
  WorldPositions world;
  world.fridge = {3, 3};
  world.sink = {18, 3};
  world.bed = {18, 18};
  world.player = {10, 10};
  const auto primitives =
      CaptureFeedback([&] { DrawWorldView(world, SceneTextures{}); }, 32.0f);
  ASSERT_EQ(primitives.size(), 4u * kCubeTriangles);
  const float kCentres[4][2] = {{3, 3}, {18, 3}, {18, 18}, {10, 10}};
  for (int i = 0; i < 4; ++i) {
    const std::vector<FeedbackPrimitive> cube(primitives.begin() + i * kCubeTriangles,
                                              primitives.begin() + (i + 1) * kCubeTriangles);
    const Box box = Bounds(AllVertices(cube));
    EXPECT_NEAR((box.low.x + box.high.x) / 2, kCentres[i][0], kTolerance) << i;
    EXPECT_NEAR((box.low.z + box.high.z) / 2, kCentres[i][1], kTolerance) << i;
  }
}

TEST_F(WorldView, EachKindOfObjectWearsItsOwnImage) {
  const WorldPositions world{
      .food = {{2, 2}},
      .water = {{5, 2}},
      .caffeine = {{8, 2}},
      .walls = {{11, 2}},
      .fridge = {2, 8},
      .player = {11, 8},
      .sink = {5, 8},
      .bed = {8, 8},
  };
  struct Object {
    // A pointer to member lets one table both create each texture and delete it afterwards.
    std::uint32_t SceneTextures::*texture;
    float x, z;
    unsigned char r, g, b;
  };
  const Object objects[] = {
      {&SceneTextures::foodTexture, 2, 2, 200, 0, 0},
      {&SceneTextures::waterTexture, 5, 2, 0, 200, 0},
      {&SceneTextures::caffeineTexture, 8, 2, 0, 0, 200},
      {&SceneTextures::wallTexture, 11, 2, 200, 200, 0},
      {&SceneTextures::fridgeTexture, 2, 8, 0, 200, 200},
      {&SceneTextures::sinkTexture, 5, 8, 200, 0, 200},
      {&SceneTextures::bedTexture, 8, 8, 100, 100, 100},
      {&SceneTextures::playerTexture, 11, 8, 50, 150, 250},
  };
  SceneTextures textures;
  for (const Object& o : objects) textures.*o.texture = SolidTexture(o.r, o.g, o.b);

  // Straight down onto the ground, 500 pixels for x and z from 0 to 20, with
  // +x to the right and +z downwards.
  glViewport(0, 0, 500, 500);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // Together with the look-down view, world x 0 to 20 fills the 500 pixels across, 25 pixels per
  // unit.
  glOrtho(0, 20, -20, 0, 0, 20);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // The eye is 10 above the origin looking straight down, with up set to -z so that +z runs down
  // the screen. The depth range 0 to 20 takes in objects from the ground up to y 2.
  gluLookAt(0, 10, 0, 0, 0, 0, 0, 0, -1);
  glEnable(GL_DEPTH_TEST);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  DrawWorldView(world, textures);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);

  for (const Object& o : objects) {
    // World (x, z) maps to pixel (25x, 500 - 25z). For example, the agent at (11, 8) is read at
    // (275, 300).
    const Pixel pixel =
        BackBufferPixel(static_cast<int>(o.x * 25), static_cast<int>(500 - o.z * 25));
    EXPECT_EQ(pixel.r, o.r) << o.x << ", " << o.z;
    EXPECT_EQ(pixel.g, o.g) << o.x << ", " << o.z;
    EXPECT_EQ(pixel.b, o.b) << o.x << ", " << o.z;
  }
  for (const Object& o : objects) glDeleteTextures(1, &(textures.*o.texture));
}

// At speed 2 each 0.125 s frame moves the phase by 0.25. Reaching an end exactly keeps the speed.
// The next frame overshoots, is clamped to that end and flips the speed, so 1 holds for frames 4
// and 5 and 0 holds for frames 9 and 10.
TEST(PickMarker, BobsBetweenZeroAndOneClampedAtEachEnd) {
  // Frame time 0.125 s from phase 0 and speed 2.
  struct Step {
    float phase, speed;
  };
  const Step steps[] = {{0.25f, 2}, {0.5f, 2},  {0.75f, 2}, {1, 2},     {1, -2}, {0.75f, -2},
                        {0.5f, -2}, {0.25f, -2}, {0, -2},    {0, 2},     {0.25f, 2}};
  PickMarker marker;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    marker.Advance(0.125);
    EXPECT_FLOAT_EQ(marker.markerPhase, steps[i].phase) << "frame " << i + 1;
    EXPECT_FLOAT_EQ(marker.markerSpeed, steps[i].speed) << "frame " << i + 1;
  }
}

// A frame long enough to pass an end stops at that end and flips the speed, with no bounce back. A
// zero-length frame at phase 0, moving up, changes nothing.
TEST(PickMarker, ALongFrameDropsItsOvershoot) {
  struct Case {
    PickMarker start;
    double dt;
    PickMarker end;
  };
  // Each PickMarker is written as phase, then speed.
  const Case cases[] = {
      {{0.5f, 2.0f}, 2.0, {1.0f, -2.0f}},
      {{0.5f, -2.0f}, 2.0, {0.0f, 2.0f}},
      {{0.0f, 2.0f}, 0.0, {0.0f, 2.0f}},
  };
  for (const Case& c : cases) {
    PickMarker marker = c.start;
    marker.Advance(c.dt);
    EXPECT_FLOAT_EQ(marker.markerPhase, c.end.markerPhase);
    EXPECT_FLOAT_EQ(marker.markerSpeed, c.end.markerSpeed);
  }
}

// DrawPickMarker advances the marker by the frame time and draws the marker mesh upside down over
// the picked point (4, 0, 6). It leaves the model-view unchanged, draws every vertex in white and
// leaves the marker texture bound.
TEST_F(WorldView, MarkerHangsUpsideDownWithItsApexOverThePick) {
  SceneTextures textures;
  textures.markerTexture = SolidTexture(9, 9, 9);
  glColor4f(0.3f, 0.3f, 0.3f, 1.0f);
  PickMarker marker;
  GLfloat before[16];
  const auto primitives = CaptureFeedback(
      [&] {
        glGetFloatv(GL_MODELVIEW_MATRIX, before);
        DrawPickMarker(marker, {4, 0, 6}, 0.125, textures);
        ExpectModelViewUnchanged(before);
      },
      16.0f);
  // The marker is advanced in place, from phase 0 to 0.25.
  EXPECT_FLOAT_EQ(marker.markerPhase, 0.25f);
  ASSERT_EQ(primitives.size(), 12u + 4u);

  // Phase 0.25: the apex sits 0.25 - 0.5 below the picked point.
  const auto corners = AllVertices(primitives);
  const Box box = Bounds(corners);
  // Mesh heights map one for one but inverted: 1.5 lands at -0.25 and -0.5 at 1.75. The 0.8
  // half-width shrinks to 0.4 about x 4 and z 6.
  ExpectBox(box, {{3.6f, -0.25f, 5.6f}, {4.4f, 1.75f, 6.4f}}, "marker");
  const FeedbackVertex& apex = primitives[12].vertices[2];
  EXPECT_NEAR(apex.position.x, 4.0f, kTolerance);
  EXPECT_NEAR(apex.position.y, -0.25f, kTolerance);
  EXPECT_NEAR(apex.position.z, 6.0f, kTolerance);
  // Turned about x: the first triangle's base, at +z in the mesh, faces -z.
  const FeedbackVertex& base = primitives[12].vertices[0];
  EXPECT_NEAR(base.position.x, 3.6f, kTolerance);
  // Mesh y 0.5 inverts to 0.75, and mesh z 0.8 flips and halves to 6 - 0.4 = 5.6.
  EXPECT_NEAR(base.position.y, 0.75f, kTolerance);
  EXPECT_NEAR(base.position.z, 5.6f, kTolerance);
  for (const FeedbackVertex& v : corners) EXPECT_FLOAT_EQ(v.colour[0], 1.0f);
  EXPECT_EQ(BoundTexture(), textures.markerTexture);
  ExpectWhite();
  glDeleteTextures(1, &textures.markerTexture);
}

}  // namespace
