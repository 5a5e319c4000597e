#include "app/commands.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Distance of one W, A, S, D step per second of the last frame.
constexpr double kStepPerSecond = 500.0;

struct KeyBinding {
  unsigned char key;
  Command command;
};

constexpr unsigned char kEscape = 27;  // ASCII

constexpr KeyBinding kKeyBindings[] = {
    {kEscape, {Action::Quit, nullptr}},
    {'1', {Action::Place, kAddFood}},
    {'2', {Action::Place, kAddWater}},
    {'3', {Action::Place, kAddCaffeine}},
    {'4', {Action::Place, kAddWall}},
    {'w', {Action::Forward, nullptr}},
    {'W', {Action::Forward, nullptr}},
    {'s', {Action::Back, nullptr}},
    {'S', {Action::Back, nullptr}},
    {'a', {Action::Left, nullptr}},
    {'A', {Action::Left, nullptr}},
    {'d', {Action::Right, nullptr}},
    {'D', {Action::Right, nullptr}},
};

void Place(Shell& shell, const char* function) {
  // The point picked at the start of the last frame, not picked again. Cells
  // are centred on whole numbers, so with 0.5 added the script's floor of
  // each argument is the cell under the pointer.
  const double x = static_cast<double>(shell.pickedPoint.x) + 0.5;
  const double z = static_cast<double>(shell.pickedPoint.z) + 0.5;
  shell.scriptHost.CallFunction(function, x, z);
}

void Step(Shell& shell, Vec3 direction) {
  const float k = static_cast<float>(shell.frameTimer.Delta() * kStepPerSecond);
  shell.camera.position = shell.camera.position + direction * k;
}

void Perform(Shell& shell, const Command& command) {
  Camera& camera = shell.camera;
  switch (command.action) {
    case Action::None:
      break;
    case Action::Quit:
      Quit(shell.textureCache);
    case Action::Place:
      Place(shell, command.function);
      break;
    case Action::Forward:
      Step(shell, camera.view);
      break;
    case Action::Back:
      Step(shell, camera.view * -1.0f);
      break;
    case Action::Left:
      Step(shell, camera.left);
      break;
    case Action::Right:
      Step(shell, camera.left * -1.0f);
      break;
  }
}

}  // namespace

void HandleKey(Shell& shell, unsigned char key) {
  for (const KeyBinding& binding : kKeyBindings) {
    if (binding.key == key) Perform(shell, binding.command);
  }
}

void HandleMouseButton(InputState& input, MouseButton button, bool down) {
  if (button == MouseButton::Left) input.lookHeld = down;
  if (button == MouseButton::Middle) input.flyHeld = down;
}

void HandleMotion(InputState& input, Camera& camera, int x, int y) {
  // Measured from the last motion event of either kind, so a drag turns
  // only by the movement made while the button is held.
  input.mouseDeltaX = x - input.lastMouseX;
  input.lastMouseX = x;
  input.mouseDeltaY = y - input.lastMouseY;
  input.lastMouseY = y;
  if (input.lookHeld) camera.Turn(input.mouseDeltaX, input.mouseDeltaY);
  input.mouseX = static_cast<float>(x);
  input.mouseY = static_cast<float>(y);
}

void HandleMenu(Shell& shell, int value) {
  // Flushed so that a pipe sees each choice at once.
  std::printf("Menu Callback: %d\n", value);
  std::fflush(stdout);
  for (const MenuEntry& entry : kMenuEntries) {
    if (entry.value == value) Perform(shell, entry.command);
  }
}

void Quit(TextureCache& textureCache) {
  textureCache.ReleaseAll();
  std::exit(0);
}
