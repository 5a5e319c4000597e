#pragma once
// Keyboard, mouse and menu input turned into camera moves and world commands.

#include "app/shell.h"
#include "script/world_contract.h"

enum class Action { None, Quit, Place, Forward, Back, Left, Right };

struct Command {
  Action action;
  const char* function;  // the world script's function for a placement
};

struct MenuEntry {
  const char* text;
  int value;  // what the menu callback receives
  Command command;
};

// The pop-up menu, in order: its texts, values and what each does.
inline constexpr MenuEntry kMenuEntries[] = {
    {"Place Food", 1, {Action::Place, kAddFood}},
    {"Place Water", 2, {Action::Place, kAddWater}},
    {"Place Caffine", 3, {Action::Place, kAddCaffeine}},
    {"Place Wall", 4, {Action::Place, kAddWall}},
    {"Quit", 5, {Action::Quit, nullptr}},
};

enum class MouseButton { Left, Middle, Other };

// Keys and menu choices place through the script at the picked point, step
// the camera by the last frame time, or quit.
void HandleKey(Shell& shell, unsigned char key);
// Prints "Menu Callback: %d\n", then acts.
void HandleMenu(Shell& shell, int value);
// The left button holds looking, the middle one flying; down is pressed.
void HandleMouseButton(InputState& input, MouseButton button, bool down);
// Records the pointer and its movement; turns the camera while looking.
void HandleMotion(InputState& input, Camera& camera, int x, int y);
// Releases every texture and ends the process with exit code 0.
[[noreturn]] void Quit(TextureCache& textureCache);
