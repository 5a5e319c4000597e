/*
 * Converts GLUT's mouse and window-status codes so that the handlers see only the program's own
 * types.
 */
#include "app/glut_codes.h"

#include <GL/freeglut.h>

std::optional<ButtonEvent> ButtonEventFromGlut(int button, int state) {
  if (state != GLUT_DOWN && state != GLUT_UP) return std::nullopt;
  // The right button and any other button become Other, which HandleMouseButton ignores.
  MouseButton ours = MouseButton::Other;
  if (button == GLUT_LEFT_BUTTON) ours = MouseButton::Left;
  if (button == GLUT_MIDDLE_BUTTON) ours = MouseButton::Middle;
  return ButtonEvent{ours, state == GLUT_DOWN};
}

bool WindowDrawnFromGlut(int status) {
  return status == GLUT_FULLY_RETAINED || status == GLUT_PARTIALLY_RETAINED;
}
