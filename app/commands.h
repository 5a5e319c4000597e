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

void HandleKey(Shell& shell, unsigned char key);
// GLUT's numbering: button 0 left, 1 middle, 2 right; state 0 down, 1 up.
void HandleMouseButton(Shell& shell, int button, int state);
void HandleMotion(Shell& shell, int x, int y);
// Prints "Menu Callback: %d\n", then acts.
void HandleMenu(Shell& shell, int value);
// Releases every texture and ends the process with exit code 0.
[[noreturn]] void Quit(Shell& shell);
