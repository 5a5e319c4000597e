#include "camera/ground_pick.h"

#include <cmath>

#include "camera/projection.h"

namespace {

// Spread of the pick ray per unit of pointer offset from the window centre;
// it goes with the projection's field of view.
const float kSpread = std::sin(kFieldOfViewDegrees * kRadiansPerDegree) * 1.15f;
// Below this slope the ray meets the ground too far away to be of use.
constexpr float kNearParallel = 0.01f;

}  // namespace

Vec3 PickGround(const Camera& camera, float windowWidth, float windowHeight, float mouseX,
                float mouseY) {
  // A zero width would turn the horizontal offset into NaN; take it as no
  // ground under the pointer rather than hand NaN to the placements.
  if (!(windowWidth > 0.0f) || !(windowHeight > 0.0f)) return {};

  // Whole pixels; the vertical one counted up from the bottom edge.
  const int iy = static_cast<int>(windowHeight - mouseY);
  const int ix = static_cast<int>(mouseX);
  const float sy = (static_cast<float>(iy) / windowHeight - 0.5f) *
                   (windowWidth / windowHeight) * kSpread;
  const float sx = -(static_cast<float>(ix) / windowWidth - 0.5f) * kSpread;

  const Vec3 n = Normalise(camera.view);
  const Vec3 h = Normalise({n.z, 0.0f, -n.x});  // the viewer's left
  const Vec3 u = Normalise(Cross(n, h));        // the viewer's up
  const Vec3 d = camera.view + h * sx + u * sy;
  if (std::fabs(d.y) < kNearParallel) return {};

  // Not checked for t < 0: a ray pointing up meets the ground behind the eye.
  const float t = -camera.position.y / d.y;
  return camera.position + d * t;
}
