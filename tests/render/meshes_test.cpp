/*
 * Tests the mesh drawing functions by running each one under CaptureFeedback and checking the
 * primitives it records. QuadsFromTriangles joins the returned triangles back into quads, so each
 * corner can be checked against a table of positions and texture coordinates in drawing order. The
 * tests also check the vertex colours, and they check the texture and current colour each function
 * leaves behind, which the next draw call would inherit. One skybox test renders for real instead
 * and reads the back buffer. Each test deletes the textures it created.
 */
#include "render/meshes.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "support/gl_context.h"
#include "support/gl_feedback.h"

namespace {

// Absolute tolerance for positions that have passed through the matrices; texture coordinates are
// compared to float precision instead.
constexpr float kTolerance = 1e-3f;

// One expected corner: its texture coordinates s and t, and its position.
struct Expected {
  float s, t;
  Vec3 position;
};

// The where text names the face and corner in a failure message, since most tests loop over
// tables.
void ExpectCorner(const FeedbackVertex& v, const Expected& e, const std::string& where) {
  EXPECT_NEAR(v.position.x, e.position.x, kTolerance) << where;
  EXPECT_NEAR(v.position.y, e.position.y, kTolerance) << where;
  EXPECT_NEAR(v.position.z, e.position.z, kTolerance) << where;
  EXPECT_FLOAT_EQ(v.s, e.s) << where;
  EXPECT_FLOAT_EQ(v.t, e.t) << where;
}

// Each RGBA component must match within 1e-3.
void ExpectColour(const FeedbackVertex& v, float r, float g, float b, float a) {
  EXPECT_NEAR(v.colour[0], r, 1e-3);
  EXPECT_NEAR(v.colour[1], g, 1e-3);
  EXPECT_NEAR(v.colour[2], b, 1e-3);
  EXPECT_NEAR(v.colour[3], a, 1e-3);
}

void CurrentColour(float colour[4]) { glGetFloatv(GL_CURRENT_COLOR, colour); }

// Each test starts with a context, 2D texturing on and model-view as the matrix mode. A test that
// changes the projection pushes and pops it itself.
class Meshes : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureGLContext();
    glEnable(GL_TEXTURE_2D);
    glMatrixMode(GL_MODELVIEW);
  }
};

// A skybox of edge 500 records 12 triangles, which pair into six quads with every corner at plus
// or minus 250.
TEST_F(Meshes, SkyboxSendsSixFacesOfCornersAtHalfTheEdge) {
  const SceneTextures textures;
  const auto primitives = CaptureFeedback([&] { DrawSkybox(500.0f, textures); });
  ASSERT_EQ(primitives.size(), 12u);
  const auto quads = QuadsFromTriangles(primitives);
  ASSERT_EQ(quads.size(), 6u);

  // Corners in units of half the edge, texture (0,0), (1,0), (1,1), (0,1):
  // front z-, left x+, back z+, right x-, bottom y-, top y+.
  const Vec3 kFaces[6][4] = {
      {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}},
      {{1, -1, -1}, {1, -1, 1}, {1, 1, 1}, {1, 1, -1}},
      {{1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}, {1, 1, 1}},
      {{-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}},
      {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
      {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
  };
  const float kST[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int face = 0; face < 6; ++face) {
    for (int corner = 0; corner < 4; ++corner) {
      // The face table is in units of half the edge, so front corner 0, (-1, -1, -1), becomes
      // (-250, -250, -250).
      const Vec3 p = kFaces[face][corner] * 250.0f;
      ExpectCorner(quads[face][corner], {kST[corner][0], kST[corner][1], p},
                   "face " + std::to_string(face + 1) + " corner " + std::to_string(corner));
      // Every coordinate's magnitude must be 250, which confirms each corner lies on the cube's
      // surface and not only in the table's order.
      for (float c : {quads[face][corner].position.x, quads[face][corner].position.y,
                      quads[face][corner].position.z}) {
        EXPECT_NEAR(std::fabs(c), 250.0f, kTolerance);
      }
    }
  }
}

// Each face gets a texture of its own solid colour. The camera sits at the centre and looks along
// each axis in turn, and the centre pixel must show that face's colour.
TEST_F(Meshes, SkyboxBindsEachFaceItsOwnImageAndLeavesTheTopBound) {
  SceneTextures textures;
  textures.skyFrontTexture = SolidTexture(255, 0, 0);
  textures.skyLeftTexture = SolidTexture(0, 255, 0);
  textures.skyBackTexture = SolidTexture(0, 0, 255);
  textures.skyRightTexture = SolidTexture(255, 255, 0);
  textures.skyBottomTexture = SolidTexture(0, 255, 255);
  textures.skyTopTexture = SolidTexture(255, 0, 255);

  // From the centre, look at each face in turn and read the middle pixel.
  struct Look {
    const char* face;
    Vec3 direction, up;
    unsigned char r, g, b;
  };
  const Look looks[] = {
      {"front", {0, 0, -1}, {0, 1, 0}, 255, 0, 0},   {"left", {1, 0, 0}, {0, 1, 0}, 0, 255, 0},
      {"back", {0, 0, 1}, {0, 1, 0}, 0, 0, 255},     {"right", {-1, 0, 0}, {0, 1, 0}, 255, 255, 0},
      {"bottom", {0, -1, 0}, {0, 0, 1}, 0, 255, 255}, {"top", {0, 1, 0}, {0, 0, 1}, 255, 0, 255},
  };
  glViewport(0, 0, 500, 500);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // A 90 degree field of view with aspect 1 makes each face fill the view, so the centre pixel
  // (250, 250) hits the middle of the face. The far plane at 1000 is beyond the farthest corner,
  // which is about 433 away.
  gluPerspective(90.0, 1.0, 1.0, 1000.0);
  glMatrixMode(GL_MODELVIEW);
  glEnable(GL_DEPTH_TEST);
  // The default GL_MODULATE environment multiplies the texel by the current colour, so white
  // leaves each texel's colour as it is.
  glColor4f(1, 1, 1, 1);
  for (const Look& look : looks) {
    // The depth buffer is cleared too, so that depth left over from the previous look cannot hide
    // this face.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Each look starts from identity, and popping restores the model-view for the next look.
    glPushMatrix();
    glLoadIdentity();
    // For the bottom and top looks, up is +z, because the up vector must not be parallel to the
    // viewing direction.
    gluLookAt(0, 0, 0, look.direction.x, look.direction.y, look.direction.z, look.up.x, look.up.y,
              look.up.z);
    DrawSkybox(500.0f, textures);
    glPopMatrix();
    const Pixel pixel = BackBufferPixel(250, 250);
    EXPECT_EQ(pixel.r, look.r) << look.face;
    EXPECT_EQ(pixel.g, look.g) << look.face;
    EXPECT_EQ(pixel.b, look.b) << look.face;
  }
  // The top face is drawn last, so its texture is the one left bound.
  EXPECT_EQ(BoundTexture(), textures.skyTopTexture);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);

  const GLuint ids[] = {textures.skyFrontTexture, textures.skyLeftTexture,
                        textures.skyBackTexture,  textures.skyRightTexture,
                        textures.skyBottomTexture, textures.skyTopTexture};
  glDeleteTextures(6, ids);
}

// The floor records 42 grid lines and then two triangles. The lines come out in the grid colour
// and the quad in white, whatever colour was current before. White is also the current colour left
// behind.
TEST_F(Meshes, FloorSendsTheGridIncludingTwentyAndTheRepeatingQuad) {
  SceneTextures textures;
  textures.floorTexture = SolidTexture(10, 20, 30);
  glColor4f(0.1f, 0.2f, 0.3f, 0.5f);
  const auto primitives = CaptureFeedback([&] { DrawFloor(textures); }, 32.0f);
  ASSERT_EQ(primitives.size(), 42u + 2u);

  // 21 lines along z at x = 0..20, then 21 along x at z = 0..20, all in y = 0.
  int lineEnds = 0;
  for (int i = 0; i < 42; ++i) {
    const FeedbackPrimitive& line = primitives[i];
    ASSERT_TRUE(line.line) << i;
    ASSERT_EQ(line.vertices.size(), 2u);
    lineEnds += 2;
    // The first 21 lines run along z at x = k, and the next 21 run along x at z = k. For example,
    // i = 23 gives k = 2, a line from (0, 0, 2) to (20, 0, 2).
    const float k = static_cast<float>(i % 21);
    const Vec3 from = i < 21 ? Vec3{k, 0, 0} : Vec3{0, 0, k};
    const Vec3 to = i < 21 ? Vec3{k, 0, 20} : Vec3{20, 0, k};
    for (int end = 0; end < 2; ++end) {
      const Vec3 expected = end == 0 ? from : to;
      EXPECT_NEAR(line.vertices[end].position.x, expected.x, kTolerance) << i;
      EXPECT_NEAR(line.vertices[end].position.y, expected.y, kTolerance) << i;
      EXPECT_NEAR(line.vertices[end].position.z, expected.z, kTolerance) << i;
      ExpectColour(line.vertices[end], 0.4f, 0.4f, 1.0f, 1.0f);
    }
  }
  EXPECT_EQ(lineEnds, 84);

  // The two triangles after the lines make up one quad.
  const auto quads = QuadsFromTriangles({primitives.begin() + 42, primitives.end()});
  ASSERT_EQ(quads.size(), 1u);
  // The quad lies at y -0.1, just under the grid lines. Its texture coordinates run from 0 to 20
  // over 20 units, so the floor image repeats once per unit.
  const Expected kQuad[] = {{0, 0, {0, -0.1f, 0}},
                            {20, 0, {20, -0.1f, 0}},
                            {20, 20, {20, -0.1f, 20}},
                            {0, 20, {0, -0.1f, 20}}};
  for (int corner = 0; corner < 4; ++corner) {
    ExpectCorner(quads[0][corner], kQuad[corner], "floor corner " + std::to_string(corner));
    ExpectColour(quads[0][corner], 1, 1, 1, 1);
  }

  EXPECT_EQ(BoundTexture(), textures.floorTexture);
  float colour[4];
  CurrentColour(colour);
  EXPECT_FLOAT_EQ(colour[0], 1.0f);
  EXPECT_FLOAT_EQ(colour[1], 1.0f);
  EXPECT_FLOAT_EQ(colour[2], 1.0f);
  EXPECT_FLOAT_EQ(colour[3], 1.0f);
  glDeleteTextures(1, &textures.floorTexture);
}

// The unit cube sets neither a texture nor a colour, so every vertex carries the caller's colour,
// and the caller's texture stays bound afterwards.
TEST_F(Meshes, UnitCubeSendsItsCornersInTheCallersTextureAndColour) {
  const GLuint texture = SolidTexture(1, 2, 3);
  glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
  const auto primitives = CaptureFeedback(DrawUnitCube, 1.0f);
  const auto quads = QuadsFromTriangles(primitives);
  ASSERT_EQ(quads.size(), 6u);

  // Faces y-, x+, y+, x-, z+, z-, corners with (0,0), (1,0), (1,1), (0,1).
  const Vec3 kFaces[6][4] = {
      {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
      {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},
      {{1, 1, -1}, {-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}},
      {{-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}},
      {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
      {{1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}},
  };
  const float kST[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int face = 0; face < 6; ++face) {
    for (int corner = 0; corner < 4; ++corner) {
      // Table entries are in half-units, so (-1, -1, -1) becomes (-0.5, -0.5, -0.5).
      ExpectCorner(quads[face][corner],
                   {kST[corner][0], kST[corner][1], kFaces[face][corner] * 0.5f},
                   "face " + std::to_string(face + 1) + " corner " + std::to_string(corner));
      ExpectColour(quads[face][corner], 0.25f, 0.5f, 0.75f, 1.0f);
    }
  }
  EXPECT_EQ(BoundTexture(), texture);
  float colour[4];
  CurrentColour(colour);
  EXPECT_FLOAT_EQ(colour[0], 0.25f);
  EXPECT_FLOAT_EQ(colour[2], 0.75f);
  glDeleteTextures(1, &texture);
}

// The first 12 triangles make six quads: the box bottom at y -0.5 with half-width 0.4, four box
// sides, and in third place a square of half-width 0.8 at y 0.5. Four triangles follow, rising
// from the square's edges to an apex.
TEST_F(Meshes, MarkerMeshIsABoxUnderASquareUnderAPyramid) {
  const GLuint texture = SolidTexture(1, 2, 3);
  glColor4f(0.5f, 0.5f, 0.5f, 1.0f);
  const auto primitives = CaptureFeedback(DrawMarkerMesh, 2.0f);
  ASSERT_EQ(primitives.size(), 12u + 4u);
  const auto quads = QuadsFromTriangles({primitives.begin(), primitives.begin() + 12});
  ASSERT_EQ(quads.size(), 6u);

  const Vec3 kQuads[6][4] = {
      {{-0.4f, -0.5f, -0.4f}, {0.4f, -0.5f, -0.4f}, {0.4f, -0.5f, 0.4f}, {-0.4f, -0.5f, 0.4f}},
      {{0.4f, -0.5f, -0.4f}, {0.4f, 0.5f, -0.4f}, {0.4f, 0.5f, 0.4f}, {0.4f, -0.5f, 0.4f}},
      {{-0.8f, 0.5f, -0.8f}, {0.8f, 0.5f, -0.8f}, {0.8f, 0.5f, 0.8f}, {-0.8f, 0.5f, 0.8f}},
      {{-0.4f, 0.5f, -0.4f}, {-0.4f, -0.5f, -0.4f}, {-0.4f, -0.5f, 0.4f}, {-0.4f, 0.5f, 0.4f}},
      {{-0.4f, -0.5f, 0.4f}, {0.4f, -0.5f, 0.4f}, {0.4f, 0.5f, 0.4f}, {-0.4f, 0.5f, 0.4f}},
      {{-0.4f, 0.5f, -0.4f}, {0.4f, 0.5f, -0.4f}, {0.4f, -0.5f, -0.4f}, {-0.4f, -0.5f, -0.4f}},
  };
  const float kST[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int q = 0; q < 6; ++q) {
    for (int corner = 0; corner < 4; ++corner) {
      ExpectCorner(quads[q][corner], {kST[corner][0], kST[corner][1], kQuads[q][corner]},
                   "quad " + std::to_string(q + 1) + " corner " + std::to_string(corner));
    }
  }

  // Each triangle runs from a square edge, with texture coordinates (0,0) and (1,0), to the apex
  // at (0.5, 1).
  const Vec3 kApex{0, 1.5f, 0};
  const Vec3 kBases[4][2] = {{{-0.8f, 0.5f, 0.8f}, {0.8f, 0.5f, 0.8f}},
                             {{0.8f, 0.5f, 0.8f}, {0.8f, 0.5f, -0.8f}},
                             {{0.8f, 0.5f, -0.8f}, {-0.8f, 0.5f, -0.8f}},
                             {{-0.8f, 0.5f, -0.8f}, {-0.8f, 0.5f, 0.8f}}};
  for (int i = 0; i < 4; ++i) {
    const auto& v = primitives[12 + i].vertices;
    ASSERT_EQ(v.size(), 3u);
    const std::string where = "triangle " + std::to_string(i + 1);
    ExpectCorner(v[0], {0, 0, kBases[i][0]}, where);
    ExpectCorner(v[1], {1, 0, kBases[i][1]}, where);
    ExpectCorner(v[2], {0.5f, 1, kApex}, where);
  }

  // The extremes of the whole shape: apex on top, box bottom at -0.5, and
  // the square the widest part.
  float top = -10, bottom = 10, widest = 0;
  for (const FeedbackVertex& v : AllVertices(primitives)) {
    top = std::max(top, v.position.y);
    bottom = std::min(bottom, v.position.y);
    widest = std::max({widest, std::fabs(v.position.x), std::fabs(v.position.z)});
    // The box reaches only 0.4 from the axis, so any vertex beyond 0.5 must belong to the square
    // or the pyramid base, both at y 0.5.
    if (std::fabs(v.position.x) > 0.5f) {
      EXPECT_NEAR(v.position.y, 0.5f, kTolerance);
    }
    ExpectColour(v, 0.5f, 0.5f, 0.5f, 1.0f);
  }
  EXPECT_NEAR(top, 1.5f, kTolerance);
  EXPECT_NEAR(bottom, -0.5f, kTolerance);
  EXPECT_NEAR(widest, 0.8f, kTolerance);
  EXPECT_EQ(BoundTexture(), texture);
  glDeleteTextures(1, &texture);
}

}  // namespace
