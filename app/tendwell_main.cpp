// The viewer's entry point, the program-wide objects and the GLUT callbacks.

#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "app/commands.h"
#include "app/frame_cycle.h"
#include "app/frame_limit.h"
#include "app/glut_codes.h"
#include "app/init_scene.h"
#include "app/viewer_options.h"
#include "app/world_steps.h"
#include "platform/platform.h"
#include "script/world_setup.h"

namespace {

long FrameLimitOrExit() {
  const std::optional<long> limit = ParseFrameLimit(std::getenv(kFrameLimitVariable));
  if (!limit) {
    std::fprintf(stderr, "tendwell: %s must be a positive whole number of frames, or unset\n",
                 kFrameLimitVariable);
    std::exit(2);
  }
  return *limit;
}

// Read first, so that a bad value stops the run before the world script runs
// or any window opens. 0 runs until the user quits.
const long frameLimit = FrameLimitOrExit();
long framesDrawn = 0;

// The world options come from the process's own command line: the script
// host loads the world before main has argv.
ViewerOptions OptionsOrExit() {
  ViewerOptions options;
  if (auto problem = ParseViewerOptions(ProcessArguments(), options)) {
    std::fprintf(stderr, "tendwell: %s\ntendwell --help lists the options.\n", problem->c_str());
    std::exit(2);
  }
  if (options.help) {
    std::fputs(kViewerUsage, stdout);
    std::exit(0);
  }
  if (options.seed) SeedWorld(*options.seed);
  return options;
}
const ViewerOptions options = OptionsOrExit();

// An installed viewer finds its images and default world in its installed
// tree, from any working folder; one run from its build folder finds them in
// the working folder (the repository root, where Data/ is).
const std::optional<InstalledTree> installedTree = OwnInstalledTree();

// The world to open. Installed, from a folder without Data/Scripts of its
// own, the default world is the installed one, as for the runner.
std::string WorldScript() {
  if (!options.script.empty()) return options.script;
  std::error_code ignored;
  if (installedTree && !std::filesystem::exists(std::filesystem::path(kWorldScriptPath).parent_path(), ignored)) {
    return installedTree->data + "/" + kWorldScriptPath;
  }
  return kWorldScriptPath;
}
const std::string worldScript = WorldScript();

// A world opened with options runs under the prelude, as in the runner;
// without them the host is left exactly as it always was.
void PrepareWorld(lua_State* state) {
  if (auto failure = RunWorldPrelude(state, options.script,
                                     installedTree ? installedTree->data + "/Data/Scripts" : "")) {
    std::fprintf(stderr, "tendwell: %s\n", failure->c_str());
    std::exit(1);
  }
}

FrameTimer StartedFrameTimer() {
  FrameTimer timer;
  timer.Start();  // the clock runs from process start, not from the first frame
  return timer;
}

// Constructed in this order before main and torn down in reverse at exit.
TextureCache textureCache;
FrameTimer frameTimer = StartedFrameTimer();
Camera camera;
ScriptHost scriptHost(ShowErrorBox, worldScript.c_str(),
                      options.WorldOptionsGiven() ? PrepareWorld : std::function<void(lua_State*)>());

// After the load and before the first Update, as the runner sets them.
WorldSteps WorldStepsOrExit() {
  if (auto problem = ApplySettings(scriptHost, options.settings)) {
    std::fprintf(stderr, "tendwell: %s\n", problem->c_str());
    std::exit(2);
  }
  WorldSteps steps;
  steps.fixedDt = options.dt;
  steps.speed = options.speed;
  steps.placements = options.placements;
  steps.reportSteps = std::getenv(kReportStepsVariable) != nullptr;
  return steps;
}

Shell shell = [] {
  Shell made{textureCache, frameTimer, camera, scriptHost};
  made.steps = WorldStepsOrExit();
  return made;
}();

void OnKeyboard(unsigned char key, int, int) { HandleKey(shell, key); }
void OnMouse(int button, int state, int, int) {
  if (const auto event = ButtonEventFromGlut(button, state)) {
    HandleMouseButton(shell.input, event->button, event->down);
  }
}
void OnMotion(int x, int y) { HandleMotion(shell.input, camera, x, y); }
void OnMenu(int value) { HandleMenu(shell, value); }

void OnDisplay() {
  RunFrame(shell);
  if (frameLimit > 0 && ++framesDrawn >= frameLimit) Quit(textureCache);
}

void OnReshape(int width, int height) { ReshapeView(shell.window, width, height); }
void OnIdle() { glutPostRedisplay(); }

// GLUT draws no frame into a window that is unmapped, minimised or wholly
// covered; asking for frames all the same spins the idle loop on a core.
void OnWindowStatus(int status) { glutIdleFunc(WindowDrawnFromGlut(status) ? OnIdle : nullptr); }

// glutInit opens the display that the last "-display NAME" pair of the
// arguments names, else DISPLAY's. Whatever else talks to X (the primary
// monitor the window is centred on, the error box) reads DISPLAY, so it is
// made to name the same one.
void UseDisplayOfArguments(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-display") == 0) setenv("DISPLAY", argv[++i], 1);
  }
}

// The context is still current here; after the window is gone the cache's
// exit-time teardown would call OpenGL without one.
void OnClose() { textureCache.ReleaseAll(); }

}  // namespace

int main(int argc, char** argv) {
  UseDisplayOfArguments(argc, argv);
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(kWindowSize, kWindowSize);
  shell.window = WindowSize{};
  const WindowPosition position = CentredWindowPosition(PrimaryScreenArea(), kWindowSize, kWindowSize);
  glutInitWindowPosition(position.x, position.y);
  glutCreateWindow(argv[0]);

  InitScene(textureCache, shell.textures, camera, OnMenu, installedTree ? installedTree->data : "");

  glutKeyboardFunc(OnKeyboard);
  glutMouseFunc(OnMouse);
  glutMotionFunc(OnMotion);
  glutPassiveMotionFunc(OnMotion);
  glutDisplayFunc(OnDisplay);
  glutReshapeFunc(OnReshape);
  glutIdleFunc(OnIdle);
  glutCloseFunc(OnClose);
  glutWindowStatusFunc(OnWindowStatus);
  glutSetWindowTitle("Marrowby - Tendwell");
  glutMainLoop();
  return 0;
}
