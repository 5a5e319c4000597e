#include <X11/Xlib.h>

#include "platform/platform.h"

ScreenSize PrimaryScreenSize() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return {};
  const int screen = DefaultScreen(display);
  const ScreenSize size{DisplayWidth(display, screen), DisplayHeight(display, screen)};
  XCloseDisplay(display);
  return size;
}
