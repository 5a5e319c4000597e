#pragma once
// Finds a pop-up menu on the screen: GLUT opens it as a top-level window
// that bypasses the window manager, its top-left corner at the pointer.

#include <optional>

#include "support/app_run.h"

// The screen geometry of the first such window that is shown, waiting while
// the program makes progress (AppRun::WaitUntil).
std::optional<WindowGeometry> WaitForPopupMenu(AppRun& app, double seconds = 5.0);

// Opens the right-button menu at (x, y) of the window and chooses entry
// index (0 is the top one) of a menu of count entries of equal height, with
// a left click. False if no menu appeared.
bool ChooseMenuEntry(AppRun& app, unsigned long window, int x, int y, int index, int count);
