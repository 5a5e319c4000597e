#pragma once
// The world as the script describes it now, and the bobbing pick marker.

#include "camera/vector.h"
#include "render/scene_textures.h"

class ScriptHost;

// Reads the eight position globals afresh and draws every object as a box.
void DrawWorldView(ScriptHost& script, const SceneTextures& textures);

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
