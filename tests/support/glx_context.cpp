// The context of suites that draw without GLUT: a plain X window with a GLX
// context, so that those suites link no GLUT and a GLUT call in their layer
// fails to link.

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

#include "support/gl_context.h"

namespace {

struct GlxWindow {
  Display* display = nullptr;
  Window window = 0;
  GLXContext context = nullptr;
};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "EnsureGLContext: %s\n", what);
  std::exit(1);
}

// As the viewer's window: RGBA, double-buffered, with a depth buffer.
GlxWindow OpenWindow() {
  GlxWindow w;
  w.display = XOpenDisplay(nullptr);
  if (w.display == nullptr) Fail("no X display");
  int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8,
                      GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 16, None};
  XVisualInfo* visual = glXChooseVisual(w.display, DefaultScreen(w.display), attributes);
  if (visual == nullptr) Fail("no RGBA double-buffered visual with depth");
  const Window root = RootWindow(w.display, visual->screen);
  XSetWindowAttributes set{};
  set.colormap = XCreateColormap(w.display, root, visual->visual, AllocNone);
  w.window = XCreateWindow(w.display, root, 0, 0, 500, 500, 0, visual->depth, InputOutput,
                           visual->visual, CWColormap, &set);
  w.context = glXCreateContext(w.display, visual, nullptr, True);
  XFree(visual);
  if (w.context == nullptr) Fail("no GLX context");
  XStoreName(w.display, w.window, "tendwell-test");
  XMapWindow(w.display, w.window);
  XSync(w.display, False);
  return w;
}

}  // namespace

void EnsureGLContext() {
  static const GlxWindow w = OpenWindow();
  glXMakeCurrent(w.display, w.window, w.context);
}
