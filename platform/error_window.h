#pragma once
// The error box's window lives in a module of its own, loaded from beside the
// program when the first box is shown: FLTK and the libraries it brings along
// are then not loaded, relocated and searched at every start.

#include "platform/platform.h"

// The module's file, in the program's own folder.
inline constexpr char kErrorWindowModule[] = "libtendwell-error-window.so";
// Its one entry: shows the modal box centred on screen and returns once it is
// dismissed; shows nothing when no display opens.
inline constexpr char kErrorWindowEntry[] = "ShowErrorWindow";
extern "C" void ShowErrorWindow(const char* text, const ScreenArea* screen);
using ShowErrorWindowFunction = void (*)(const char* text, const ScreenArea* screen);
