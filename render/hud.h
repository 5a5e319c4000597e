#pragma once
// Overlays in window pixels (origin bottom left): the need bars and the
// frames-per-second counter.

#include <string>

class ScriptHost;

// Draws in the current colour from the start of the baseline at (x, y).
void DrawScreenText(const char* text, int x, int y, float windowWidth, float windowHeight);

// Reads hunger, thirst, tired and playerState and draws the three bars.
void DrawHud(ScriptHost& script, float windowWidth, float windowHeight);

// Shows the rate of one frame, refreshed every half second.
struct FrameRateCounter {
  bool started = false;
  double fpsCountdown = 0.0;
  double fpsShown = 0.0;

  // Advances by one frame of dt seconds and returns the text to show.
  std::string Step(double dt);
};

void DrawFrameRate(FrameRateCounter& counter, double dt, float windowWidth, float windowHeight);
