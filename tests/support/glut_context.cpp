// The context of suites that need GLUT itself (its menus, its bitmap text):
// a GLUT window, as the viewer opens it.

#include <GL/freeglut.h>

#include "support/gl_context.h"

void EnsureGLContext() {
  static int window = 0;
  if (window == 0) {
    int argc = 1;
    char name[] = "tendwell-test";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(500, 500);
    window = glutCreateWindow(name);
  }
  glutSetWindow(window);
}

