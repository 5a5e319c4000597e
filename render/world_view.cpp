#include "render/world_view.h"

#include <GL/gl.h>

#include <span>

#include "render/meshes.h"

namespace {

// One kind of object: where its positions are and how its cube is placed.
struct Group {
  PositionList WorldPositions::*list;  // null for a single position
  Vec2 WorldPositions::*single;
  std::uint32_t SceneTextures::*texture;
  float lift;  // y of the translation; x and z are the position's
  Vec3 scale;
};

// In drawing order.
constexpr Group kGroups[] = {
    {&WorldPositions::food, nullptr, &SceneTextures::foodTexture, -0.25f, {0.5f, 0.5f, 0.5f}},
    {&WorldPositions::water, nullptr, &SceneTextures::waterTexture, -0.25f, {0.5f, 0.5f, 0.5f}},
    {&WorldPositions::caffeine, nullptr, &SceneTextures::caffeineTexture, -0.25f, {0.5f, 0.5f, 0.5f}},
    {&WorldPositions::walls, nullptr, &SceneTextures::wallTexture, 0.0f, {0.9f, 1.0f, 0.9f}},
    {nullptr, &WorldPositions::fridge, &SceneTextures::fridgeTexture, 0.5f, {0.9f, 2.0f, 0.9f}},
    {nullptr, &WorldPositions::sink, &SceneTextures::sinkTexture, 0.5f, {0.9f, 2.0f, 0.9f}},
    {nullptr, &WorldPositions::bed, &SceneTextures::bedTexture, 0.5f, {0.9f, 2.0f, 0.9f}},
    {nullptr, &WorldPositions::player, &SceneTextures::playerTexture, 0.5f, {0.95f, 1.95f, 0.95f}},
};

constexpr float kMarkerLift = 1.0f;  // puts the apex markerPhase - 0.5 above the ground

}  // namespace

void DrawWorldView(const WorldPositions& positions, const SceneTextures& textures) {
  for (const Group& group : kGroups) {
    glBindTexture(GL_TEXTURE_2D, textures.*group.texture);
    glColor4f(1, 1, 1, 1);
    const std::span<const Vec2> places =
        group.list != nullptr ? std::span<const Vec2>(positions.*group.list)
                              : std::span<const Vec2>(&(positions.*group.single), 1);
    for (const Vec2& p : places) {
      glPushMatrix();
      // Scaled about the cube's own centre, then moved into place.
      glTranslatef(p.x, group.lift, p.z);
      glScalef(group.scale.x, group.scale.y, group.scale.z);
      DrawUnitCube();
      glPopMatrix();
    }
  }
}

void PickMarker::Advance(double dt) {
  markerPhase += markerSpeed * static_cast<float>(dt);
  // Clamped rather than reflected: a long frame drops its overshoot.
  if (markerPhase > 1.0f) {
    markerPhase = 1.0f;
    markerSpeed = -markerSpeed;
  } else if (markerPhase < 0.0f) {
    markerPhase = 0.0f;
    markerSpeed = -markerSpeed;
  }
}

void DrawPickMarker(PickMarker& marker, Vec3 pickedPoint, double dt,
                    const SceneTextures& textures) {
  marker.Advance(dt);
  glBindTexture(GL_TEXTURE_2D, textures.markerTexture);
  glColor4f(1, 1, 1, 1);
  glPushMatrix();
  glTranslatef(pickedPoint.x, pickedPoint.y + marker.markerPhase + kMarkerLift, pickedPoint.z);
  // Upside down, so that the apex points at the ground.
  glRotatef(180.0f, 1.0f, 0.0f, 0.0f);
  glScalef(0.5f, 1.0f, 0.5f);
  DrawMarkerMesh();
  glPopMatrix();
}
