// The viewer's entry point, the program-wide objects and the GLUT callbacks.

#include <GL/freeglut.h>

#include <cstdlib>

#include "app/commands.h"
#include "app/frame_cycle.h"
#include "app/init_scene.h"
#include "platform/platform.h"

namespace {

FrameTimer StartedFrameTimer() {
  FrameTimer timer;
  timer.Start();  // the clock runs from process start, not from the first frame
  return timer;
}

// Constructed in this order before main and torn down in reverse at exit.
TextureCache textureCache;
FrameTimer frameTimer = StartedFrameTimer();
Camera camera;
ScriptHost scriptHost(ShowErrorBox);

Shell shell{textureCache, frameTimer, camera, scriptHost};

// Measurement and checking runs end themselves, as Quit does, after this many
// frames (TENDWELL_EXIT_AFTER_FRAMES); 0 runs until the user quits.
long frameLimit = 0;
long framesDrawn = 0;

long FrameLimitFromEnvironment() {
  const char* text = std::getenv("TENDWELL_EXIT_AFTER_FRAMES");
  if (text == nullptr) return 0;
  char* end = nullptr;
  const long limit = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && limit > 0 ? limit : 0;
}

void OnKeyboard(unsigned char key, int, int) { HandleKey(shell, key); }
void OnMouse(int button, int state, int, int) { HandleMouseButton(shell.input, button, state); }
void OnMotion(int x, int y) { HandleMotion(shell.input, camera, x, y); }
void OnMenu(int value) { HandleMenu(shell, value); }

void OnDisplay() {
  RunFrame(shell);
  if (frameLimit > 0 && ++framesDrawn >= frameLimit) Quit(textureCache);
}

void OnReshape(int width, int height) { ReshapeView(shell.window, width, height); }
void OnIdle() { glutPostRedisplay(); }

// The context is still current here; after the window is gone the cache's
// exit-time teardown would call OpenGL without one.
void OnClose() { textureCache.ReleaseAll(); }

}  // namespace

int main(int argc, char** argv) {
  frameLimit = FrameLimitFromEnvironment();
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(500, 500);
  shell.window = {500.0f, 500.0f};
  const WindowPosition position = CentredWindowPosition(PrimaryScreenArea(), 500, 500);
  glutInitWindowPosition(position.x, position.y);
  glutCreateWindow(argv[0]);

  InitScene(textureCache, shell.textures, camera, OnMenu);

  glutKeyboardFunc(OnKeyboard);
  glutMouseFunc(OnMouse);
  glutMotionFunc(OnMotion);
  glutPassiveMotionFunc(OnMotion);
  glutDisplayFunc(OnDisplay);
  glutReshapeFunc(OnReshape);
  glutIdleFunc(OnIdle);
  glutCloseFunc(OnClose);
  glutSetWindowTitle("Marrowby - Tendwell");
  glutMainLoop();
  return 0;
}
