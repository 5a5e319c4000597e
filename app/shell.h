#pragma once
// The shell's program-wide state: the four program-wide objects and the
// variables that the callbacks share. The executable owns the one instance;
// tests build their own.

#include "app/frame_timer.h"
#include "app/world_steps.h"
#include "camera/camera.h"
#include "render/hud.h"
#include "render/scene_textures.h"
#include "render/world_view.h"
#include "script/script_host.h"
#include "texture/texture_cache.h"

// The window's width and height in pixels at start.
inline constexpr int kWindowSize = 500;

// The window's size in pixels, as the last reshape gave it.
struct WindowSize {
  float width = kWindowSize;
  float height = kWindowSize;
};

struct InputState {
  bool lookHeld = false;  // left button down: dragging turns the camera
  bool flyHeld = false;   // middle button down: the camera flies forward
  int lastMouseX = 0;
  int lastMouseY = 0;
  int mouseDeltaX = 0;
  int mouseDeltaY = 0;
  float mouseX = 0.0f;  // window pixels, y downwards from the top
  float mouseY = 0.0f;
};

struct Shell {
  Shell(TextureCache& textureCache, FrameTimer& frameTimer, Camera& camera,
        ScriptHost& scriptHost)
      : textureCache(textureCache), frameTimer(frameTimer), camera(camera),
        scriptHost(scriptHost) {}

  TextureCache& textureCache;
  FrameTimer& frameTimer;
  Camera& camera;
  ScriptHost& scriptHost;

  WindowSize window;
  InputState input;
  Vec3 pickedPoint;  // ground under the pointer, picked at the start of each frame
  SceneTextures textures;
  PickMarker marker;
  FrameRateCounter frameRate;
  WorldSteps steps;  // how each frame advances the world
};
