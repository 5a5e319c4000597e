#include "camera/camera.h"

// Placeholder until the camera lands.
void RotationMatrix::SetAxisAngle(Vec3, float) {}
Vec3 RotationMatrix::TransformPoint(Vec3 p) const { return p; }
void Camera::Turn(int, int) {}
void Camera::ClampAngles() {}
void Camera::Apply() const {}
