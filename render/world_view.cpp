#include "render/world_view.h"

#include <GL/gl.h>

#include <array>
#include <cstddef>

#include "render/meshes.h"
#include "script/script_host.h"

namespace {

enum class Kind { kList, kPair };

// One kind of object: where the script keeps it and how its cube is placed.
struct Group {
  const char* global;
  Kind kind;
  std::uint32_t SceneTextures::*texture;
  float lift;  // y of the translation; x and z are the position's
  Vec3 scale;
};

// In drawing order.
constexpr Group kGroups[] = {
    {"foodPos", Kind::kList, &SceneTextures::foodTexture, -0.25f, {0.5f, 0.5f, 0.5f}},
    {"waterPos", Kind::kList, &SceneTextures::waterTexture, -0.25f, {0.5f, 0.5f, 0.5f}},
    {"caffeinePos", Kind::kList, &SceneTextures::caffeineTexture, -0.25f, {0.5f, 0.5f, 0.5f}},
    {"wallPos", Kind::kList, &SceneTextures::wallTexture, 0.0f, {0.9f, 1.0f, 0.9f}},
    {"fridgePos", Kind::kPair, &SceneTextures::fridgeTexture, 0.5f, {0.9f, 2.0f, 0.9f}},
    {"sinkPos", Kind::kPair, &SceneTextures::sinkTexture, 0.5f, {0.9f, 2.0f, 0.9f}},
    {"bedPos", Kind::kPair, &SceneTextures::bedTexture, 0.5f, {0.9f, 2.0f, 0.9f}},
    {"playerPos", Kind::kPair, &SceneTextures::playerTexture, 0.5f, {0.95f, 1.95f, 0.95f}},
};
constexpr std::size_t kGroupCount = std::size(kGroups);

// The script is read in its own order: the lists, then fridge, agent, sink, bed.
constexpr std::size_t kReadOrder[kGroupCount] = {0, 1, 2, 3, 4, 7, 5, 6};

constexpr float kMarkerLift = 1.0f;  // puts the apex markerPhase - 0.5 above the ground

}  // namespace

void DrawWorldView(ScriptHost& script, const SceneTextures& textures) {
  std::array<PositionList, kGroupCount> positions;
  for (const std::size_t i : kReadOrder) {
    const Group& group = kGroups[i];
    if (group.kind == Kind::kList) {
      script.GetPositionList(group.global, positions[i]);
    } else {
      positions[i].push_back(script.GetPosition(group.global));
    }
  }

  for (std::size_t i = 0; i < kGroupCount; ++i) {
    const Group& group = kGroups[i];
    glBindTexture(GL_TEXTURE_2D, textures.*group.texture);
    glColor4f(1, 1, 1, 1);
    for (const Vec2& p : positions[i]) {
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
