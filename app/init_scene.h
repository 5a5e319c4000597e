#pragma once
// The pieces of start-up after the window exists.

#include <cstdint>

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
    {"Data/Image_01.bmp", nullptr, true, true},
    {"Data/Image_02.bmp", nullptr, true, true},
    {"Data/Image_03.bmp", nullptr, true, true},
    {"Data/Image_04.bmp", &SceneTextures::markerTexture, true, true},
    {"Data/Image_05.bmp", &SceneTextures::foodTexture, true, true},
    {"Data/Image_06.bmp", &SceneTextures::caffeineTexture, true, true},
    {"Data/Image_07.bmp", &SceneTextures::waterTexture, true, true},
    {"Data/Image_08.bmp", &SceneTextures::wallTexture, true, true},
    {"Data/Image_09.bmp", &SceneTextures::fridgeTexture, true, true},
    {"Data/Image_10.bmp", &SceneTextures::bedTexture, true, true},
    {"Data/Image_11.bmp", &SceneTextures::sinkTexture, true, true},
    {"Data/Player.bmp", &SceneTextures::playerTexture, true, true},
    {"Data/Image_12.bmp", &SceneTextures::floorTexture, true, true},
    {"Data/Bottom.bmp", &SceneTextures::skyBottomTexture, false, true},
    {"Data/Top.bmp", &SceneTextures::skyTopTexture, false, true},
    {"Data/Left.bmp", &SceneTextures::skyLeftTexture, false, true},
    {"Data/Front.bmp", &SceneTextures::skyFrontTexture, false, true},
    {"Data/Right.bmp", &SceneTextures::skyRightTexture, false, true},
    {"Data/Back.bmp", &SceneTextures::skyBackTexture, false, true},
};

// Everything start-up does once the window and its context exist: the fixed
// OpenGL state, the 19 images, the pop-up menu and the camera's start pose.
void InitScene(TextureCache& cache, SceneTextures& textures, Camera& camera,
               void (*onMenu)(int value));

// Black clear colour, smooth shading, depth test, textures and blending,
// each followed by an error report.
void SetFixedGLState();
// One request per image, in table order.
void LoadSceneImages(TextureCache& cache, SceneTextures& textures);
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
