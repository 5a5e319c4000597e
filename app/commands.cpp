#include "app/commands.h"

#include <cstdlib>

// Placeholder until input and commands land; Escape already quits.
void HandleKey(Shell& shell, unsigned char key) {
  if (key == 27) Quit(shell);
}
void HandleMouseButton(Shell&, int, int) {}
void HandleMotion(Shell&, int, int) {}
void HandleMenu(Shell&, int) {}

void Quit(Shell& shell) {
  shell.textureCache.ReleaseAll();
  std::exit(0);
}
