#pragma once
// The world as one frame sees it: what the world script's globals held when
// the frame read them. Filled by the script layer, drawn by the render layer;
// neither keeps it past the frame.

#include "common/vector.h"

// The positions the world view draws, in the script's units (x, z).
struct WorldPositions {
  PositionList food;
  PositionList water;
  PositionList caffeine;
  PositionList walls;
  Vec2 fridge;
  Vec2 player;
  Vec2 sink;
  Vec2 bed;
};

// The heads-up display's numbers, as the script gives them (not clamped).
struct Needs {
  double hunger = 0.0;
  double thirst = 0.0;
  double tired = 0.0;
  double playerState = 0.0;  // compared for exact equality with the codes below
  friend bool operator==(const Needs&, const Needs&) = default;
};

// The playerState codes the viewer knows: each turns one need's label green.
// The tools count them as the agent's goals.
inline constexpr double kStateEating = 5.0;
inline constexpr double kStateDrinking = 6.0;
inline constexpr double kStateResting = 7.0;
