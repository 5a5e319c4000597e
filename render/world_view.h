#pragma once
// The world as the script describes it now, and the bobbing pick marker.

#include "common/world_state.h"
#include "render/scene_textures.h"

// Draws every item, wall, fixture and the agent as a box where the positions
// put it, one group and one texture bind at a time.
void DrawWorldView(const WorldPositions& positions, const SceneTextures& textures);

// The marker's bob between 0 and 1, kept for the whole run.
struct PickMarker {
  float markerPhase = 0.0f;
  float markerSpeed = 2.0f;

  // Clamps at the ends and turns back; an overshoot is dropped.
  void Advance(double dt);
};

// Advances the bob by dt and draws the marker over the picked point.
void DrawPickMarker(PickMarker& marker, Vec3 pickedPoint, double dt,
                    const SceneTextures& textures);
