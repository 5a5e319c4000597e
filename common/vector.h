#pragma once
// Single-precision geometry types shared by every layer.

#include <cmath>
#include <vector>

// A point of the ground plane as the world script gives it: x, then z.
struct Vec2 {
  float x = 0.0f;
  float z = 0.0f;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

// Emptied and refilled in index order on every read of a script list.
using PositionList = std::vector<Vec2>;

struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  friend bool operator==(const Vec3&, const Vec3&) = default;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }

inline Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline float Length(Vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The caller guarantees a non-zero length.
inline Vec3 Normalise(Vec3 v) {
  const float length = Length(v);
  return {v.x / length, v.y / length, v.z / length};
}
