#pragma once
// The view's projection and the angle unit, shared by the projection that
// draws the scene and the pick that reads the pointer back out of it: change
// one without the other and picking misses.

// Angles are held in degrees and converted with this single-precision factor.
inline constexpr float kRadiansPerDegree = 0.017453292f;

// The perspective: vertical field of view and the near and far planes.
inline constexpr float kFieldOfViewDegrees = 45.0f;
inline constexpr double kNearPlane = 1.0;
inline constexpr double kFarPlane = 1500.0;
