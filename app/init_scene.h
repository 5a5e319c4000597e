#pragma once
// The pieces of start-up after the window exists.

#include <cstdint>
#include <string>

#include "app/scene_images.h"
#include "camera/camera.h"
#include "platform/platform.h"
#include "render/scene_textures.h"
#include "texture/texture_cache.h"

struct SceneImage {
  const char* fileName;
  std::uint32_t SceneTextures::*id;  // null: loaded, but nothing draws it
  bool mipmapped;
  bool repeat;
};

// In load order.
inline constexpr SceneImage kSceneImages[] = {
    {kUnusedImage1, nullptr, true, true},
    {kUnusedImage2, nullptr, true, true},
    {kUnusedImage3, nullptr, true, true},
    {kMarkerImage, &SceneTextures::markerTexture, true, true},
    {kFoodImage, &SceneTextures::foodTexture, true, true},
    {kCaffeineImage, &SceneTextures::caffeineTexture, true, true},
    {kWaterImage, &SceneTextures::waterTexture, true, true},
    {kWallImage, &SceneTextures::wallTexture, true, true},
    {kFridgeImage, &SceneTextures::fridgeTexture, true, true},
    {kBedImage, &SceneTextures::bedTexture, true, true},
    {kSinkImage, &SceneTextures::sinkTexture, true, true},
    {kPlayerImage, &SceneTextures::playerTexture, true, true},
    {kFloorImage, &SceneTextures::floorTexture, true, true},
    {kSkyBottomImage, &SceneTextures::skyBottomTexture, false, true},
    {kSkyTopImage, &SceneTextures::skyTopTexture, false, true},
    {kSkyLeftImage, &SceneTextures::skyLeftTexture, false, true},
    {kSkyFrontImage, &SceneTextures::skyFrontTexture, false, true},
    {kSkyRightImage, &SceneTextures::skyRightTexture, false, true},
    {kSkyBackImage, &SceneTextures::skyBackTexture, false, true},
};

// Everything start-up does once the window and its context exist: the fixed
// OpenGL state, the 19 images, the pop-up menu and the camera's start pose.
// The images' paths are relative to folder (empty: the working folder).
void InitScene(TextureCache& cache, SceneTextures& textures, Camera& camera,
               void (*onMenu)(int value), const std::string& folder = "");

// Black clear colour, smooth shading, depth test, textures and blending,
// each followed by an error report.
void SetFixedGLState();
// One request per image, in table order, its path relative to folder
// (empty: the working folder).
void LoadSceneImages(TextureCache& cache, SceneTextures& textures, const std::string& folder = "");
// The pop-up menu of kMenuEntries on the right mouse button.
void BuildMenu(void (*onMenu)(int value));
// Above the floor's near edge, looking 60 degrees down along +z.
void SetStartPose(Camera& camera);

struct WindowPosition {
  int x;
  int y;
};
// Top-left corner that centres a window on the screen (integer halving).
WindowPosition CentredWindowPosition(int screenWidth, int screenHeight, int width, int height);
// The same on a monitor that may sit anywhere on the X screen.
WindowPosition CentredWindowPosition(const ScreenArea& monitor, int width, int height);
