/*
 * Finds the area that windows are centred on, over an X connection opened and closed within each
 * call. RandR 1.5 monitors are asked for first, and Xinerama heads only when RandR lists none.
 * ChoosePrimaryMonitor picks among them, falling back to the default screen's full size at 0,0.
 * With no display the area is all zeros.
 */
#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <vector>

#include "platform/platform.h"
#include "platform/primary_monitor.h"

namespace {

// RandR 1.5's monitors, the primary marked; none from an older server, which
// would answer the request with an error that ends the process.
std::vector<Monitor> RandrMonitors(Display* display, Window root) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  // The version is folded into one number, so 1.5 compares as 105; a 1.4 server (104) or one
  // without RandR gives an empty list.
  if (!XRRQueryExtension(display, &eventBase, &errorBase) ||
      !XRRQueryVersion(display, &major, &minor) || major * 100 + minor < 105) {
    return {};
  }
  int count = 0;
  // True asks for active monitors only; the array is copied out and then freed with
  // XRRFreeMonitors.
  XRRMonitorInfo* info = XRRGetMonitors(display, root, True, &count);
  std::vector<Monitor> monitors;
  for (int i = 0; info != nullptr && i < count; ++i) {
    monitors.push_back({{info[i].x, info[i].y, info[i].width, info[i].height}, info[i].primary != 0});
  }
  if (info != nullptr) XRRFreeMonitors(info);
  return monitors;
}

// Xinerama's heads, in the server's order; it marks no primary.
std::vector<Monitor> XineramaHeads(Display* display) {
  int eventBase = 0, errorBase = 0;
  if (!XineramaQueryExtension(display, &eventBase, &errorBase) || !XineramaIsActive(display)) {
    return {};
  }
  int count = 0;
  XineramaScreenInfo* heads = XineramaQueryScreens(display, &count);
  std::vector<Monitor> monitors;
  for (int i = 0; heads != nullptr && i < count; ++i) {
    monitors.push_back({{heads[i].x_org, heads[i].y_org, heads[i].width, heads[i].height}});
  }
  if (heads != nullptr) XFree(heads);
  return monitors;
}

}  // namespace

ScreenArea PrimaryScreenArea() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return {};
  const int screen = DefaultScreen(display);
  const ScreenArea whole{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
  std::vector<Monitor> monitors = RandrMonitors(display, RootWindow(display, screen));
  if (monitors.empty()) monitors = XineramaHeads(display);
  const ScreenArea primary = ChoosePrimaryMonitor(monitors, whole);
  XCloseDisplay(display);
  return primary;
}
