// tendwell-floor: the viewer's window and scene drawn by the floor drawing
// alone, with no code of the viewer's: the same window (size, place, pixel
// format, title), the world script Data/Scripts/AgentWorld.lua, the 19
// images, the pop-up menu, and frames back to back. It takes no input. Like
// the viewer it ends with exit code 0 after TENDWELL_EXIT_AFTER_FRAMES
// frames, which makes it the floor of the viewer's start-up.
//
// --phases writes the wall-clock milliseconds of each start-up phase to
// standard error when the first frame has been swapped.

#include <GL/freeglut.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "floor_scene.h"

namespace {

constexpr int kWindowSize = 500;
constexpr const char* kMenuEntries[] = {"Place Food", "Place Water", "Place Caffine",
                                        "Place Wall", "Quit"};

std::unique_ptr<FloorScene> scene;
long frameLimit = 0;
long framesDrawn = 0;
bool reportPhases = false;

double Milliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

struct Phases {
  double start, glutReady, window, scene, menu;
};
Phases phases{};

void OnMenu(int) {}

void OnDisplay() {
  const double frameStart = Milliseconds();
  scene->Frame();
  if (reportPhases && framesDrawn == 0) {
    std::fprintf(stderr,
                 "glutInit %.1f window %.1f script %.1f images %.1f menu %.1f first-frame %.1f\n",
                 phases.glutReady - phases.start, phases.window - phases.glutReady,
                 scene->scriptSeconds * 1e3, scene->imageSeconds * 1e3,
                 phases.menu - phases.scene, Milliseconds() - frameStart);
  }
  if (frameLimit > 0 && ++framesDrawn >= frameLimit) std::exit(0);
}

void OnReshape(int width, int height) {
  if (height == 0) height = 1;
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, static_cast<float>(width) / static_cast<float>(height), 1.0, 1500.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void OnIdle() { glutPostRedisplay(); }

}  // namespace

int main(int argc, char** argv) {
  phases.start = Milliseconds();
  if (const char* text = std::getenv("TENDWELL_EXIT_AFTER_FRAMES")) {
    frameLimit = std::strtol(text, nullptr, 10);
  }
  reportPhases = argc > 1 && std::strcmp(argv[1], "--phases") == 0;
  glutInit(&argc, argv);
  phases.glutReady = Milliseconds();
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(kWindowSize, kWindowSize);
  glutInitWindowPosition(glutGet(GLUT_SCREEN_WIDTH) / 2 - kWindowSize / 2,
                         glutGet(GLUT_SCREEN_HEIGHT) / 2 - kWindowSize / 2);
  glutCreateWindow(argv[0]);
  phases.window = Milliseconds();
  scene = std::make_unique<FloorScene>("Data/Scripts/AgentWorld.lua", kWindowSize, kWindowSize);
  phases.scene = Milliseconds();
  glutCreateMenu(OnMenu);
  for (int i = 0; i < 5; ++i) glutAddMenuEntry(kMenuEntries[i], i + 1);
  glutAttachMenu(GLUT_RIGHT_BUTTON);
  phases.menu = Milliseconds();
  glutDisplayFunc(OnDisplay);
  glutReshapeFunc(OnReshape);
  glutIdleFunc(OnIdle);
  glutSetWindowTitle("Marrowby - Tendwell");
  glutMainLoop();
  return 0;
}
