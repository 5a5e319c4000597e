#pragma once
// Captures what a drawing operation sends to OpenGL, through the feedback
// render mode of a real context, in the operation's own coordinates.

#include <functional>
#include <vector>

#include "common/vector.h"

struct FeedbackVertex {
  Vec3 position;
  float colour[4];
  float s, t;
};

// A line (2 vertices) or a polygon as the implementation hands it back: Mesa
// splits each quad (a, b, c, d) into the triangles (a, b, d) and (b, c, d).
struct FeedbackPrimitive {
  bool line = false;
  std::vector<FeedbackVertex> vertices;
};

// Runs draw with identity projection and a model-view that shrinks by
// extent, under a viewport that maps clip coordinates back to object units;
// everything drawn must lie within extent of the origin on every axis.
// Matrices, viewport and render mode are restored afterwards.
std::vector<FeedbackPrimitive> CaptureFeedback(const std::function<void()>& draw,
                                               float extent = 256.0f);

// Rebuilds the quads of consecutive triangle pairs, corners in sent order;
// a pair that does not share the split edge fails the calling test.
std::vector<std::vector<FeedbackVertex>> QuadsFromTriangles(
    const std::vector<FeedbackPrimitive>& triangles);

// Every vertex of the given primitives, in order.
std::vector<FeedbackVertex> AllVertices(const std::vector<FeedbackPrimitive>& primitives);
