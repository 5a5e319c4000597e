#pragma once
// The fixed geometry of the scene, sent in immediate mode.

#include "render/scene_textures.h"

// Centred on the world origin; binds each face's texture, sets no colour.
void DrawSkybox(float edgeLength, const SceneTextures& textures);
// Grid lines over the textured floor quad, 0 to 20 in x and z.
void DrawFloor(const SceneTextures& textures);
// Use the caller's texture, colour and transform.
void DrawUnitCube();
void DrawMarkerMesh();
