/*
 * Turns at most one pending OpenGL error into a line on standard error.
 */
#include "gl/gl_error.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>

void ReportGLError() {
  // Each call takes one error flag; any others wait for later calls.
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) {
    std::fprintf(stderr, "OpenGL Error: %s\n",
                 reinterpret_cast<const char*>(gluErrorString(error)));
  }
}
