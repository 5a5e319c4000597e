/*
 * Returns the first monitor marked primary; failing that, the first listed; with no monitors, the
 * whole screen.
 */
#include "platform/primary_monitor.h"

ScreenArea ChoosePrimaryMonitor(std::span<const Monitor> monitors, const ScreenArea& wholeScreen) {
  for (const Monitor& monitor : monitors) {
    if (monitor.primary) return monitor.area;
  }
  return monitors.empty() ? wholeScreen : monitors.front().area;
}
