#include "render/world_view.h"

// Placeholder until the world view lands.
void DrawWorldView(ScriptHost&, const SceneTextures&) {}
void PickMarker::Advance(double) {}
void DrawPickMarker(PickMarker&, Vec3, double, const SceneTextures&) {}
