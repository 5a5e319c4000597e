/*
 * Helpers for tests running under the context EnsureGLContext makes current: one-pixel textures,
 * texture state queries, and reads of the back buffer, where drawing lands before any swap.
 */
#include "support/gl_context.h"

#include <GL/gl.h>

#include <ostream>

GLuint SolidTexture(unsigned char r, unsigned char g, unsigned char b) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  const unsigned char pixel[4] = {r, g, b, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  // Without this the default minifying filter would want mipmaps, and a texture with one level
  // would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  return id;
}

GLuint BoundTexture() {
  GLint id = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &id);
  return static_cast<GLuint>(id);
}

int TexParameter(GLuint id, GLenum name) {
  glBindTexture(GL_TEXTURE_2D, id);
  // The -1 stays when the query raises an error, since a failing GL call writes nothing.
  GLint value = -1;
  glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
  return value;
}

std::ostream& operator<<(std::ostream& out, const Pixel& p) {
  return out << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}

Pixel BackBufferPixel(int x, int y) {
  unsigned char rgb[3] = {};
  glReadBuffer(GL_BACK);
  glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  return {rgb[0], rgb[1], rgb[2]};
}

std::vector<unsigned char> BackBufferRgb(int x, int y, int width, int height) {
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
  // Rows of width * 3 bytes need not be a multiple of four; packing at 1 matches the vector's
  // size, so width 5 gives 15-byte rows with no padding.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(x, y, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  return rgb;
}
