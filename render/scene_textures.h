#pragma once
// The texture id of every image that something draws, by role. 0 draws
// untextured.

#include <cstdint>

struct SceneTextures {
  std::uint32_t markerTexture = 0;
  std::uint32_t foodTexture = 0;
  std::uint32_t caffeineTexture = 0;
  std::uint32_t waterTexture = 0;
  std::uint32_t wallTexture = 0;
  std::uint32_t fridgeTexture = 0;
  std::uint32_t bedTexture = 0;
  std::uint32_t sinkTexture = 0;
  std::uint32_t playerTexture = 0;
  std::uint32_t floorTexture = 0;
  std::uint32_t skyBottomTexture = 0;
  std::uint32_t skyTopTexture = 0;
  std::uint32_t skyLeftTexture = 0;
  std::uint32_t skyFrontTexture = 0;
  std::uint32_t skyRightTexture = 0;
  std::uint32_t skyBackTexture = 0;
};
