// The floor of start-up: a GLUT program that opens the viewer's window, the
// same size, place, title and pixel format, and only clears and swaps. Like
// the viewer, it ends with exit code 0 after TENDWELL_EXIT_AFTER_FRAMES frames.

#include <GL/freeglut.h>

#include <cstdlib>

namespace {

constexpr int kWindowSize = 500;

long frameLimit = 0;
long framesDrawn = 0;

void OnDisplay() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glFlush();
  glutSwapBuffers();
  if (frameLimit > 0 && ++framesDrawn >= frameLimit) std::exit(0);
}

void OnIdle() { glutPostRedisplay(); }

}  // namespace

int main(int argc, char** argv) {
  if (const char* text = std::getenv("TENDWELL_EXIT_AFTER_FRAMES")) {
    frameLimit = std::strtol(text, nullptr, 10);
  }
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(kWindowSize, kWindowSize);
  glutInitWindowPosition(glutGet(GLUT_SCREEN_WIDTH) / 2 - kWindowSize / 2,
                         glutGet(GLUT_SCREEN_HEIGHT) / 2 - kWindowSize / 2);
  glutCreateWindow(argv[0]);
  glutDisplayFunc(OnDisplay);
  glutIdleFunc(OnIdle);
  glutSetWindowTitle("Marrowby - Tendwell");
  glutMainLoop();
  return 0;
}
