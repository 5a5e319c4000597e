#include "camera/camera.h"

#include <GL/glu.h>

#include <cmath>

#include "camera/projection.h"

namespace {

constexpr float kDegreesPerPixel = 0.25f;
constexpr float kPitchLimit = 89.9f;
constexpr float kFullTurn = 360.0f;

}  // namespace

void RotationMatrix::SetAxisAngle(Vec3 axis, float degrees) {
  const Vec3 a = Normalise(axis);
  const float x = a.x, y = a.y, z = a.z;
  const float theta = degrees * kRadiansPerDegree;
  const float c = std::cos(theta);
  const float s = std::sin(theta);
  const float t = 1.0f - c;
  const float rows[16] = {
      x * x * t + c,     x * y * t - z * s, x * z * t + y * s, 0.0f,
      x * y * t + z * s, y * y * t + c,     y * z * t - x * s, 0.0f,
      x * z * t - y * s, y * z * t + x * s, z * z * t + c,     0.0f,
      0.0f,              0.0f,              0.0f,              1.0f,
  };
  for (int i = 0; i < 16; ++i) m[i] = rows[i];
}

Vec3 RotationMatrix::TransformPoint(Vec3 p) const {
  return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3],
          m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
          m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
}

void Camera::Turn(int mouseDeltaX, int mouseDeltaY) {
  // Moving the mouse down looks down; moving it right turns the sight right.
  pitch += static_cast<float>(mouseDeltaY) * kDegreesPerPixel;
  yaw -= static_cast<float>(mouseDeltaX) * kDegreesPerPixel;
  ClampAngles();

  RotationMatrix rotation;
  rotation.SetAxisAngle({1.0f, 0.0f, 0.0f}, pitch);
  view = Normalise(rotation.TransformPoint({0.0f, 0.0f, 1.0f}));

  // The yaw turns only the horizontal part, so the height of the sight
  // comes from the pitch alone.
  const float height = view.y;
  view.y = 0.0f;
  rotation.SetAxisAngle({0.0f, 1.0f, 0.0f}, yaw);
  view = rotation.TransformPoint(view);
  view.y = height;
  view = Normalise(view);

  // The pitch limit keeps view off the up axis, so left is never zero.
  left = Normalise(Cross(up, view));
  view = Normalise(view);
}

void Camera::ClampAngles() {
  if (pitch > kPitchLimit) pitch = kPitchLimit;
  if (pitch < -kPitchLimit) pitch = -kPitchLimit;
  // Folded only back into [-360, 360]: both ends can stand.
  while (yaw > kFullTurn) yaw -= kFullTurn;
  while (yaw < -kFullTurn) yaw += kFullTurn;
}

void Camera::Apply() const {
  const Vec3 centre = position + view;
  gluLookAt(position.x, position.y, position.z, centre.x, centre.y, centre.z, up.x, up.y, up.z);
}
