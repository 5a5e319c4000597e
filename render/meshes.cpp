/*
 * Sends the scene's fixed shapes to OpenGL in immediate mode from constant corner tables: a
 * skybox, a floor grid over a tiled quad, a unit cube, and a marker made of a box, a square and a
 * pyramid. Each table entry holds a texture coordinate and a position. SendCorners feeds the
 * entries in order inside a glBegin and glEnd that its caller chooses, so four entries make one
 * quad and three make one triangle. Only the skybox and the floor bind textures or set colours
 * themselves; the cube and the marker draw with whatever texture, colour and matrix are current.
 */
#include "render/meshes.h"

#include <GL/gl.h>

#include <span>

namespace {

// A corner with the texture coordinate sent before it.
struct Corner {
  float s, t;
  float x, y, z;
};

// The texture coordinate must be set before its vertex, because glVertex3f emits the vertex with
// the current coordinate. Scale multiplies positions only, never s and t.
void SendCorners(std::span<const Corner> corners, float scale = 1.0f) {
  for (const Corner& c : corners) {
    glTexCoord2f(c.s, c.t);
    glVertex3f(c.x * scale, c.y * scale, c.z * scale);
  }
}

struct SkyFace {
  // Names the SceneTextures member that holds this face's texture id, which is read from the
  // caller's textures at draw time.
  std::uint32_t SceneTextures::*texture;
  Corner corners[4];  // in units of half the edge length
};

// Drawn in this order: front, left, back, right, bottom, top.
constexpr SkyFace kSkyFaces[] = {
    {&SceneTextures::skyFrontTexture,
     {{0, 0, -1, -1, -1}, {1, 0, 1, -1, -1}, {1, 1, 1, 1, -1}, {0, 1, -1, 1, -1}}},
    {&SceneTextures::skyLeftTexture,
     {{0, 0, 1, -1, -1}, {1, 0, 1, -1, 1}, {1, 1, 1, 1, 1}, {0, 1, 1, 1, -1}}},
    {&SceneTextures::skyBackTexture,
     {{0, 0, 1, -1, 1}, {1, 0, -1, -1, 1}, {1, 1, -1, 1, 1}, {0, 1, 1, 1, 1}}},
    {&SceneTextures::skyRightTexture,
     {{0, 0, -1, -1, 1}, {1, 0, -1, -1, -1}, {1, 1, -1, 1, -1}, {0, 1, -1, 1, 1}}},
    {&SceneTextures::skyBottomTexture,
     {{0, 0, -1, -1, 1}, {1, 0, 1, -1, 1}, {1, 1, 1, -1, -1}, {0, 1, -1, -1, -1}}},
    {&SceneTextures::skyTopTexture,
     {{0, 0, -1, 1, -1}, {1, 0, 1, 1, -1}, {1, 1, 1, 1, 1}, {0, 1, -1, 1, 1}}},
};

// Six faces of four corners, centred on the origin with an edge of 1, so a caller's glScalef sets
// the box's size directly.
constexpr Corner kUnitCube[] = {
    {0, 0, -0.5f, -0.5f, -0.5f}, {1, 0, 0.5f, -0.5f, -0.5f},  // y = -0.5
    {1, 1, 0.5f, -0.5f, 0.5f},   {0, 1, -0.5f, -0.5f, 0.5f},
    {0, 0, 0.5f, -0.5f, -0.5f},  {1, 0, 0.5f, 0.5f, -0.5f},  // x = +0.5
    {1, 1, 0.5f, 0.5f, 0.5f},    {0, 1, 0.5f, -0.5f, 0.5f},
    {0, 0, 0.5f, 0.5f, -0.5f},   {1, 0, -0.5f, 0.5f, -0.5f},  // y = +0.5
    {1, 1, -0.5f, 0.5f, 0.5f},   {0, 1, 0.5f, 0.5f, 0.5f},
    {0, 0, -0.5f, 0.5f, -0.5f},  {1, 0, -0.5f, -0.5f, -0.5f},  // x = -0.5
    {1, 1, -0.5f, -0.5f, 0.5f},  {0, 1, -0.5f, 0.5f, 0.5f},
    {0, 0, -0.5f, -0.5f, 0.5f},  {1, 0, 0.5f, -0.5f, 0.5f},  // z = +0.5
    {1, 1, 0.5f, 0.5f, 0.5f},    {0, 1, -0.5f, 0.5f, 0.5f},
    {0, 0, 0.5f, -0.5f, -0.5f},  {1, 0, 0.5f, 0.5f, -0.5f},  // z = -0.5
    {1, 1, -0.5f, 0.5f, -0.5f},  {0, 1, -0.5f, -0.5f, -0.5f},
};

// A topless box 0.8 wide, the 1.6 square it carries and, in the second
// table, the pyramid over that square.
constexpr Corner kMarkerQuads[] = {
    {0, 0, -0.4f, -0.5f, -0.4f}, {1, 0, 0.4f, -0.5f, -0.4f},  // box bottom
    {1, 1, 0.4f, -0.5f, 0.4f},   {0, 1, -0.4f, -0.5f, 0.4f},
    {0, 0, 0.4f, -0.5f, -0.4f},  {1, 0, 0.4f, 0.5f, -0.4f},  // x = +0.4
    {1, 1, 0.4f, 0.5f, 0.4f},    {0, 1, 0.4f, -0.5f, 0.4f},
    {0, 0, -0.8f, 0.5f, -0.8f},  {1, 0, 0.8f, 0.5f, -0.8f},  // square
    {1, 1, 0.8f, 0.5f, 0.8f},    {0, 1, -0.8f, 0.5f, 0.8f},
    {0, 0, -0.4f, 0.5f, -0.4f},  {1, 0, -0.4f, -0.5f, -0.4f},  // x = -0.4
    {1, 1, -0.4f, -0.5f, 0.4f},  {0, 1, -0.4f, 0.5f, 0.4f},
    {0, 0, -0.4f, -0.5f, 0.4f},  {1, 0, 0.4f, -0.5f, 0.4f},  // z = +0.4
    {1, 1, 0.4f, 0.5f, 0.4f},    {0, 1, -0.4f, 0.5f, 0.4f},
    {0, 0, -0.4f, 0.5f, -0.4f},  {1, 0, 0.4f, 0.5f, -0.4f},  // z = -0.4
    {1, 1, 0.4f, -0.5f, -0.4f},  {0, 1, -0.4f, -0.5f, -0.4f},
};

// Four triangles, one on each edge of the 1.6 square at y = 0.5, each meeting the apex at (0, 1.5,
// 0); the apex's s of 0.5 centres it over its edge in the image.
constexpr Corner kMarkerTriangles[] = {
    {0, 0, -0.8f, 0.5f, 0.8f}, {1, 0, 0.8f, 0.5f, 0.8f},   {0.5f, 1, 0, 1.5f, 0},
    {0, 0, 0.8f, 0.5f, 0.8f},  {1, 0, 0.8f, 0.5f, -0.8f},  {0.5f, 1, 0, 1.5f, 0},
    {0, 0, 0.8f, 0.5f, -0.8f}, {1, 0, -0.8f, 0.5f, -0.8f}, {0.5f, 1, 0, 1.5f, 0},
    {0, 0, -0.8f, 0.5f, -0.8f}, {1, 0, -0.8f, 0.5f, 0.8f}, {0.5f, 1, 0, 1.5f, 0},
};

constexpr float kFloorSize = 20.0f;
constexpr float kFloorQuadY = -0.1f;  // just below the grid lines

}  // namespace

void DrawSkybox(float edgeLength, const SceneTextures& textures) {
  // Corners are stored at plus or minus 1, so scaling by half the edge spans the whole edge: an
  // edge of 100 gives h = 50 and corners from -50 to 50.
  const float h = edgeLength * 0.5f;
  for (const SkyFace& face : kSkyFaces) {
    // The bind happens outside glBegin, once per face, since OpenGL rejects a bind between glBegin
    // and glEnd.
    glBindTexture(GL_TEXTURE_2D, textures.*face.texture);
    glBegin(GL_QUADS);
    SendCorners(face.corners, h);
    glEnd();
  }
}

void DrawFloor(const SceneTextures& textures) {
  // Texture 0 draws the grid lines untextured, in the blue set next.
  glBindTexture(GL_TEXTURE_2D, 0);
  glColor3f(0.4f, 0.4f, 1.0f);
  glBegin(GL_LINES);
  // Whole steps from 0 to 20 inclusive give 21 lines here and 21 below, bounding 20 by 20 cells of
  // size 1.
  for (float x = 0.0f; x <= kFloorSize; x += 1.0f) {
    glVertex3f(x, 0.0f, 0.0f);
    glVertex3f(x, 0.0f, kFloorSize);
  }
  for (float z = 0.0f; z <= kFloorSize; z += 1.0f) {
    glVertex3f(0.0f, 0.0f, z);
    glVertex3f(kFloorSize, 0.0f, z);
  }
  glEnd();

  // White keeps the grid's blue from tinting the floor texture.
  glColor4f(1, 1, 1, 1);
  glBindTexture(GL_TEXTURE_2D, textures.floorTexture);
  // Texture coordinates of one per cell repeat the image once in each cell.
  static constexpr Corner kFloorQuad[] = {
      {0, 0, 0, kFloorQuadY, 0},
      {kFloorSize, 0, kFloorSize, kFloorQuadY, 0},
      {kFloorSize, kFloorSize, kFloorSize, kFloorQuadY, kFloorSize},
      {0, kFloorSize, 0, kFloorQuadY, kFloorSize},
  };
  glBegin(GL_QUADS);
  SendCorners(kFloorQuad);
  glEnd();
  // Left white so that later draws which set no colour are not tinted.
  glColor4f(1, 1, 1, 1);
}

void DrawUnitCube() {
  glBegin(GL_QUADS);
  SendCorners(kUnitCube);
  glEnd();
}

void DrawMarkerMesh() {
  // Quads and triangles need separate begin and end pairs: first the six quads, then the four
  // triangles.
  glBegin(GL_QUADS);
  SendCorners(kMarkerQuads);
  glEnd();
  glBegin(GL_TRIANGLES);
  SendCorners(kMarkerTriangles);
  glEnd();
}
