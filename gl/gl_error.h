#pragma once

// Prints one pending OpenGL error, if any, as "OpenGL Error: %s\n" on standard
// error. Work always goes on.
void ReportGLError();
