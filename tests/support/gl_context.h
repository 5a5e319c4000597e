#pragma once

// Opens one 500 x 500 double-buffered GLUT window per test program and makes
// its context current; later calls only make it current again.
void EnsureGLContext();

// A 1 x 1 texture of one opaque colour, sampled without mipmaps; left bound.
unsigned int SolidTexture(unsigned char r, unsigned char g, unsigned char b);
