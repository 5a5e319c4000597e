#pragma once
// Keyboard, mouse and menu input turned into camera moves and world commands.

#include "app/shell.h"

struct MenuEntry {
  const char* text;
  int value;  // what the menu callback receives
};

inline constexpr MenuEntry kMenuEntries[] = {
    {"Place Food", 1},
    {"Place Water", 2},
    {"Place Caffine", 3},
    {"Place Wall", 4},
    {"Quit", 5},
};

// Keys and menu choices place through the script at the picked point, step
// the camera by the last frame time, or quit.
void HandleKey(Shell& shell, unsigned char key);
// Prints "Menu Callback: %d\n", then acts.
void HandleMenu(Shell& shell, int value);
// GLUT's numbering: button 0 left, 1 middle, 2 right; state 0 down, 1 up.
void HandleMouseButton(InputState& input, int button, int state);
// Records the pointer and its movement; turns the camera while looking.
void HandleMotion(InputState& input, Camera& camera, int x, int y);
// Releases every texture and ends the process with exit code 0.
[[noreturn]] void Quit(TextureCache& textureCache);
