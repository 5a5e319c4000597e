#pragma once
// The error box's window is a program of its own, run from beside the viewer
// for each box. FLTK and the libraries it brings are then not loaded at every
// start, and whatever ends the window (no memory left, a damaged file, an X
// error that Xlib answers by exiting) ends that program, never the viewer.

// The program's file, in the viewer's own folder. Its arguments are the
// screen area to centre the box on, X Y WIDTH HEIGHT in pixels; its standard
// input is the text, read to its end. It ends with status 0 once the box is
// dismissed, or at once when no display opens.
inline constexpr char kErrorWindowProgram[] = "tendwell-error-window";
