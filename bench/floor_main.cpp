// tendwell-floor: the viewer's window and scene drawn by the floor drawing
// alone, with no code of the viewer's: the same window (size, place on the
// primary monitor, pixel format, title), the world script
// Data/Scripts/AgentWorld.lua, the 19 images, the pop-up menu, and frames
// back to back. It takes no input. Like
// the viewer it ends with exit code 0 after TENDWELL_EXIT_AFTER_FRAMES
// frames, which makes it the floor of the viewer's start-up.
//
// --phases writes the milliseconds of each start-up phase to standard error
// when the first frame has been swapped, in processor time of all the
// process's threads (steadier than wall-clock time on a loaded machine) and
// in wall-clock time.

#include <GL/freeglut.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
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

struct Moment {
  double cpu, wall;  // milliseconds
};

Moment Now() {
  timespec cpu{}, wall{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
  clock_gettime(CLOCK_MONOTONIC, &wall);
  return {static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) * 1e-6,
          static_cast<double>(wall.tv_sec) * 1e3 + static_cast<double>(wall.tv_nsec) * 1e-6};
}

// The moments between the phases, in order.
enum Phase { kStart, kGlutReady, kWindow, kScene, kMenu, kFirstFrameStart, kPhaseCount };
Moment moments[kPhaseCount];

void PrintPhases(const Moment& end) {
  struct Span {
    const char* name;
    Phase from;
  };
  constexpr Span kSpans[] = {{"glutInit", kStart},   {"window", kGlutReady},
                             {"scene", kWindow},     {"menu", kScene},
                             {"to-display", kMenu},  {"first-frame", kFirstFrameStart}};
  for (std::size_t i = 0; i < std::size(kSpans); ++i) {
    const Moment& from = moments[kSpans[i].from];
    const Moment& to = i + 1 < std::size(kSpans) ? moments[kSpans[i + 1].from] : end;
    std::fprintf(stderr, "%s %.1f/%.1f ", kSpans[i].name, to.cpu - from.cpu, to.wall - from.wall);
  }
  std::fprintf(stderr, "(of which script %.1f, images %.1f wall) total %.1f/%.1f\n",
               scene->scriptSeconds * 1e3, scene->imageSeconds * 1e3, end.cpu,
               end.wall - moments[kStart].wall);
}

// Centred on the primary monitor, as the viewer places its window: X is
// asked on a connection of its own, since GLUT's exists only with the window.
// A server without RandR 1.5 leaves the whole screen.
void PlaceWindow() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  const int screen = DefaultScreen(display);
  int x = 0, y = 0, width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (XRRQueryExtension(display, &eventBase, &errorBase) &&
      XRRQueryVersion(display, &major, &minor) && major * 100 + minor >= 105) {
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, RootWindow(display, screen), True, &count);
    int chosen = 0;
    for (int i = 0; i < count; ++i) {
      if (monitors[i].primary) chosen = i;
    }
    if (count > 0) {
      x = monitors[chosen].x;
      y = monitors[chosen].y;
      width = monitors[chosen].width;
      height = monitors[chosen].height;
    }
    if (monitors != nullptr) XRRFreeMonitors(monitors);
  }
  XCloseDisplay(display);
  glutInitWindowPosition(x + width / 2 - kWindowSize / 2, y + height / 2 - kWindowSize / 2);
}

void OnMenu(int) {}

void OnDisplay() {
  if (framesDrawn == 0) moments[kFirstFrameStart] = Now();
  scene->Frame();
  if (reportPhases && framesDrawn == 0) PrintPhases(Now());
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
  const std::int64_t clockStart = FloorClock();  // the first frame's time spans start-up
  moments[kStart] = Now();
  if (const char* text = std::getenv("TENDWELL_EXIT_AFTER_FRAMES")) {
    frameLimit = std::strtol(text, nullptr, 10);
  }
  reportPhases = argc > 1 && std::strcmp(argv[1], "--phases") == 0;
  glutInit(&argc, argv);
  moments[kGlutReady] = Now();
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(kWindowSize, kWindowSize);
  PlaceWindow();
  glutCreateWindow(argv[0]);
  moments[kWindow] = Now();
  scene = std::make_unique<FloorScene>("Data/Scripts/AgentWorld.lua", kWindowSize, kWindowSize,
                                       clockStart);
  moments[kScene] = Now();
  glutCreateMenu(OnMenu);
  for (int i = 0; i < 5; ++i) glutAddMenuEntry(kMenuEntries[i], i + 1);
  glutAttachMenu(GLUT_RIGHT_BUTTON);
  moments[kMenu] = Now();
  glutDisplayFunc(OnDisplay);
  glutReshapeFunc(OnReshape);
  glutIdleFunc(OnIdle);
  glutSetWindowTitle("Marrowby - Tendwell");
  glutMainLoop();
  return 0;
}
