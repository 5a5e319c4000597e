/*
 * Turns OpenGL feedback output back into the drawing code's own coordinates. CaptureFeedback sets
 * a viewport and a scale that cancel each other, runs the drawing in feedback mode into one shared
 * buffer, restores the state, then walks the returned tokens into lines and polygons of decoded
 * vertices. QuadsFromTriangles pairs those triangles back into quads, and AllVertices flattens any
 * primitive list.
 */
#include "support/gl_feedback.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

namespace {

// Stride between vertices in the buffer; it must match the GL_4D_COLOR_TEXTURE type given to
// glFeedbackBuffer.
constexpr int kVertexFloats = 12;  // x, y, z, w, r, g, b, a, s, t, r, q

FeedbackVertex ReadVertex(const GLfloat* v, float extent) {
  FeedbackVertex vertex;
  // The viewport makes window x and y equal to object units; window depth
  // runs from 0 to 1 over -extent to extent.
  vertex.position = {v[0], v[1], (2.0f * v[2] - 1.0f) * extent};
  for (int i = 0; i < 4; ++i) vertex.colour[i] = v[4 + i];
  vertex.s = v[8];
  vertex.t = v[9];
  return vertex;
}

bool SamePlace(const FeedbackVertex& a, const FeedbackVertex& b) {
  return a.position == b.position && a.s == b.s && a.t == b.t;
}

}  // namespace

std::vector<FeedbackPrimitive> CaptureFeedback(const std::function<void()>& draw, float extent) {
  // Static, so its million floats (about 87000 vertices) are allocated once for the whole program.
  static std::vector<GLfloat> buffer(1 << 20);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  const int size = static_cast<int>(extent);
  // Clip -1 to 1 maps to window -extent to extent; with extent 256, object x 100 scales to
  // 0.390625 and lands at -256 + 1.390625 * 256 = 100.
  glViewport(-size, -size, 2 * size, 2 * size);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glScalef(1.0f / extent, 1.0f / extent, 1.0f / extent);

  glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_4D_COLOR_TEXTURE, buffer.data());
  glRenderMode(GL_FEEDBACK);
  draw();
  // Leaving feedback mode returns how many floats were written, or a negative count on overflow.
  const GLint count = glRenderMode(GL_RENDER);

  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);

  std::vector<FeedbackPrimitive> primitives;
  EXPECT_GE(count, 0) << "feedback buffer overflowed";
  for (GLint i = 0; i < count;) {
    const GLint token = static_cast<GLint>(buffer[i++]);
    FeedbackPrimitive primitive;
    int vertices = 0;
    if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
      primitive.line = true;
      vertices = 2;
    } else if (token == GL_POLYGON_TOKEN) {
      // A polygon token is followed by its vertex count.
      vertices = static_cast<int>(buffer[i++]);
    } else {
      // Points, bitmaps and other tokens end the walk, since their layout is not read here.
      ADD_FAILURE() << "unexpected feedback token " << token;
      break;
    }
    for (int v = 0; v < vertices; ++v, i += kVertexFloats) {
      primitive.vertices.push_back(ReadVertex(&buffer[i], extent));
    }
    primitives.push_back(std::move(primitive));
  }
  return primitives;
}

std::vector<std::vector<FeedbackVertex>> QuadsFromTriangles(
    const std::vector<FeedbackPrimitive>& triangles) {
  std::vector<std::vector<FeedbackVertex>> quads;
  EXPECT_EQ(triangles.size() % 2, 0u);
  // With Mesa's split, first is (a, b, d) and second is (b, c, d), so b and d must match and the
  // quad is first[0], first[1], second[1], first[2]; an odd last triangle is skipped.
  for (std::size_t i = 0; i + 1 < triangles.size(); i += 2) {
    const auto& first = triangles[i].vertices;
    const auto& second = triangles[i + 1].vertices;
    if (first.size() != 3 || second.size() != 3 || !SamePlace(first[1], second[0]) ||
        !SamePlace(first[2], second[2])) {
      ADD_FAILURE() << "triangles " << i << " and " << i + 1 << " are not one quad";
      // Keeps the quads rebuilt before the bad pair.
      return quads;
    }
    quads.push_back({first[0], first[1], second[1], first[2]});
  }
  return quads;
}

std::vector<FeedbackVertex> AllVertices(const std::vector<FeedbackPrimitive>& primitives) {
  std::vector<FeedbackVertex> all;
  for (const FeedbackPrimitive& p : primitives) {
    all.insert(all.end(), p.vertices.begin(), p.vertices.end());
  }
  return all;
}
