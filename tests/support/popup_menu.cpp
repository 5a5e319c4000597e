/*
 * Looks among the root window's children for a mapped override-redirect window, taken as the
 * pop-up menu, and clicks an entry by its geometry. WaitForPopupMenu holds its own X connection
 * only while polling.
 */
#include "support/popup_menu.h"

#include <X11/Xlib.h>

#include <stdexcept>

namespace {

// The first top-level window that is shown and bypasses the window manager.
std::optional<WindowGeometry> FindPopupMenu(Display* display) {
  std::optional<WindowGeometry> found;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes{};
      if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
      if (attributes.map_state == IsViewable && attributes.override_redirect) {
        found = WindowGeometry{attributes.x, attributes.y, attributes.width, attributes.height};
      }
    }
    // Xlib allocates the child list, so it is freed here whether or not a match was found.
    if (children != nullptr) XFree(children);
  }
  return found;
}

}  // namespace

std::optional<WindowGeometry> WaitForPopupMenu(AppRun& app, double seconds) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) throw std::runtime_error("no X display");
  std::optional<WindowGeometry> found;
  // found is reassigned on each poll, so it stays empty if the wait times out.
  app.WaitUntil(seconds, [&] { return (found = FindPopupMenu(display)).has_value(); });
  XCloseDisplay(display);
  return found;
}

bool ChooseMenuEntry(AppRun& app, unsigned long window, int x, int y, int index, int count) {
  app.MoveTo(window, x, y);
  Pause(0.3);  // a frame picks the ground under the pointer first
  app.Click(3);
  const auto menu = WaitForPopupMenu(app);
  if (!menu) return false;
  const WindowGeometry inside = app.Geometry(window);
  // Integer division; e.g. a 120x90 menu at (400,300) with 3 entries, in a window at (100,50),
  // gives entries 30 high, and index 1 is aimed at (360,295) in window coordinates.
  const int entryHeight = menu->height / count;
  app.MoveTo(window, menu->x - inside.x + menu->width / 2,
             menu->y - inside.y + index * entryHeight + entryHeight / 2);
  Pause(0.2);
  app.Click(1);
  return true;
}
