#pragma once
// GLUT's numbers for buttons, button states and window states turned into
// ours, here and nowhere else: the rest of the program never sees a GLUT code.

#include <optional>

#include "app/commands.h"

struct ButtonEvent {
  MouseButton button;
  bool down;
};

// Nothing for a state that is neither down nor up.
std::optional<ButtonEvent> ButtonEventFromGlut(int button, int state);

// Whether GLUT draws frames into the window in this window status: not
// while it is unmapped, minimised or wholly covered.
bool WindowDrawnFromGlut(int status);
