/*
 * Checks that ReportGLError prints nothing when no OpenGL error is pending, and prints one message
 * for a pending GL_INVALID_ENUM, which it also clears.
 */
#include "gl/gl_error.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "support/gl_context.h"

namespace {

TEST(ReportGLError, PrintsOnePendingErrorAndNothingOtherwise) {
  EnsureGLContext();
  // Drain errors left by context setup, so the silent case starts from an empty queue.
  while (glGetError() != GL_NO_ERROR) {
  }

  testing::internal::CaptureStderr();
  ReportGLError();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  glEnable(0xFFFF);  // not a capability: GL_INVALID_ENUM
  testing::internal::CaptureStderr();
  ReportGLError();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "OpenGL Error: invalid enumerant\n");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
