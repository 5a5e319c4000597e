#include "render/meshes.h"

// Placeholder until the scene rendering lands.
void DrawSkybox(float, const SceneTextures&) {}
void DrawFloor(const SceneTextures&) {}
void DrawUnitCube() {}
void DrawMarkerMesh() {}
