#pragma once
// The free-look camera: an eye position and a sight steered by pitch and yaw.

#include "common/vector.h"

// Row-major 4 x 4: element (r, k) is m[4 * r + k]. Applied to points, never
// handed to OpenGL.
struct RotationMatrix {
  float m[16] = {};

  // Right-hand rotation by degrees about axis (any non-zero length).
  void SetAxisAngle(Vec3 axis, float degrees);
  Vec3 TransformPoint(Vec3 p) const;
};

class Camera {
public:
  float pitch = 0.0f;  // degrees, positive looks down, within [-89.9, 89.9]
  float yaw = 0.0f;    // degrees, positive turns +z towards +x, within [-360, 360]
  Vec3 position{0.0f, 0.0f, -10.0f};
  Vec3 view{0.0f, 0.0f, 1.0f};
  Vec3 up{0.0f, 1.0f, 0.0f};
  Vec3 left{1.0f, 0.0f, 0.0f};

  // A quarter degree per pixel of mouse movement; recomputes view and left.
  void Turn(int mouseDeltaX, int mouseDeltaY);
  void ClampAngles();
  // Multiplies the look-at transform onto the current model-view matrix.
  void Apply() const;
};
