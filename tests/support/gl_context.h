#pragma once

#include <iosfwd>
#include <vector>

// Opens one 500 x 500 double-buffered window per test program and makes its
// context current; later calls only make it current again. A suite links one
// of two kinds: glx_context.cpp (no GLUT) or glut_context.cpp (a GLUT window).
void EnsureGLContext();

// A 1 x 1 texture of one opaque colour, sampled without mipmaps; left bound.
unsigned int SolidTexture(unsigned char r, unsigned char g, unsigned char b);

// The texture bound to GL_TEXTURE_2D.
unsigned int BoundTexture();

// An integer parameter (wrap mode, filter) of a 2-D texture; leaves it bound.
int TexParameter(unsigned int id, unsigned int name);

// A colour read back from the window, 0 to 255 a channel.
struct Pixel {
  int r, g, b;
  friend bool operator==(const Pixel&, const Pixel&) = default;
};
std::ostream& operator<<(std::ostream& out, const Pixel& p);

// One pixel of the back buffer, window coordinates from the bottom left.
Pixel BackBufferPixel(int x, int y);

// The back buffer's pixels of [x, x + width) by [y, y + height) as RGB bytes,
// row by row from the bottom; the whole 500 x 500 window by default.
std::vector<unsigned char> BackBufferRgb(int x = 0, int y = 0, int width = 500, int height = 500);
