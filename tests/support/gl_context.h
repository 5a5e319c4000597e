#pragma once

// Opens one 500 x 500 double-buffered GLUT window per test program and makes
// its context current; later calls only make it current again.
void EnsureGLContext();
