#pragma once
// Which of the monitors that X lists the program treats as the primary one.

#include <span>

#include "platform/platform.h"

struct Monitor {
  ScreenArea area;
  bool primary = false;
};

// The monitor marked primary, else the first one listed, else the whole
// screen; the list may come from RandR, which marks the user's primary, or
// from Xinerama, which marks none.
ScreenArea ChoosePrimaryMonitor(std::span<const Monitor> monitors, const ScreenArea& wholeScreen);
