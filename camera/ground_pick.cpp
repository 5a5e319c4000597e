#include "camera/ground_pick.h"

// Placeholder until ground picking lands.
Vec3 PickGround(const Camera&, float, float, float, float) { return {}; }
