#pragma once
// Overlays in window pixels (origin bottom left): the need bars and the
// frames-per-second counter.

#include <string>

#include "common/world_state.h"

// Draws in the current colour from the start of the baseline at (x, y),
// clipped to the string's glyph cells (and to the caller's scissor box, if
// one is on); the scissor state comes back as it was.
void DrawScreenText(const char* text, int x, int y, float windowWidth, float windowHeight);

// The three need bars with their labels, the one of the agent's state green.
// Leaves texture 0 bound, the depth test on, the model-view matrix current and
// both matrices as it found them; the colour is the last label's.
void DrawHud(const Needs& needs, float windowWidth, float windowHeight);

// Shows the rate of one frame, refreshed every half second.
struct FrameRateCounter {
  bool started = false;
  double fpsCountdown = 0.0;
  double fpsShown = 0.0;

  // Advances by one frame of dt seconds and returns the text to show.
  std::string Step(double dt);
};

void DrawFrameRate(FrameRateCounter& counter, double dt, float windowWidth, float windowHeight);
