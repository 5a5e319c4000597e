#pragma once
// One frame: advance the clock, pick, update the world, then draw it all.

#include "app/shell.h"

// Tick, pick, the world's Updates (one Update(dt, 0) unless the world was
// opened with --speed or --dt), then the fly-forward step. Returns dt, the
// frame's one reading of the clock.
double UpdateFrame(Shell& shell);
// Everything between the update and the buffer swap, with the frame's dt. The
// world is read from the script just before the drawing that shows it.
void DrawFrame(Shell& shell, double dt);
// The display callback's whole work: update, draw, flush and swap.
void RunFrame(Shell& shell);

struct Viewport {
  int width;
  int height;
  float aspect;
};
// A height of 0 counts as 1.
Viewport ViewportFor(int width, int height);
// Viewport, the perspective of camera/projection.h, and the stored window size.
void ReshapeView(WindowSize& window, int width, int height);

// The camera never goes below this height.
inline constexpr float kMinCameraHeight = 4.0f;
// Units per second while the middle button is held.
inline constexpr double kFlySpeed = 10.0;
