#pragma once
// The point of the ground plane y = 0 under the mouse pointer.

#include "camera/camera.h"

// mouseX, mouseY in window pixels from the top-left corner. A window of no
// width or height, or a ray nearly parallel to the ground, gives (0, 0, 0).
Vec3 PickGround(const Camera& camera, float windowWidth, float windowHeight,
                float mouseX, float mouseY);
