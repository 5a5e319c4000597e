#include "bench_scene.h"

#include <GL/freeglut.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/frame_cycle.h"
#include "app/init_scene.h"
#include "support/fixed_world.h"

namespace {

constexpr int kWindowSize = 500;
int window = 0;

void DrawNothing() {}

// A plain array, so that it outlives every exit-time teardown that uses it.
char worldFolder[] = "/tmp/tendwell-bench-XXXXXX";

void RemoveWorldFolder() { std::filesystem::remove_all(worldFolder); }

std::filesystem::path WorldFolder() {
  static const bool made = [] {
    if (mkdtemp(worldFolder) == nullptr) {
      std::perror("bench: mkdtemp");
      std::exit(1);
    }
    return std::atexit(RemoveWorldFolder) == 0;
  }();
  (void)made;
  return worldFolder;
}

double Seconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

void FailOnScriptError(const char* text) {
  std::fprintf(stderr, "bench: script error: %s\n", text);
  std::exit(1);
}

void EnterSourceFolder() {
  if (chdir(TENDWELL_SOURCE_DIR) != 0) {
    std::perror("bench: " TENDWELL_SOURCE_DIR);
    std::exit(1);
  }
}

void EnsureBenchWindow() {
  if (window == 0) {
    EnterSourceFolder();
    int argc = 1;
    char name[] = "tendwell-bench";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(kWindowSize, kWindowSize);
    const WindowPosition position = CentredWindowPosition(
        glutGet(GLUT_SCREEN_WIDTH), glutGet(GLUT_SCREEN_HEIGHT), kWindowSize, kWindowSize);
    glutInitWindowPosition(position.x, position.y);
    window = glutCreateWindow(name);
    glutDisplayFunc(DrawNothing);
    // Lets the server map the window, so that every swap is really shown.
    for (int i = 0; i < 10; ++i) glutMainLoopEvent();
    SetFixedGLState();
  }
  glutSetWindow(window);
}

bool BenchWindowIsOpen() { return window != 0; }

std::string RendererName() {
  EnsureBenchWindow();
  const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return text != nullptr ? text : "(unknown)";
}

std::string WriteItemWorld(int items, const std::string& extra) {
  static int written = 0;
  const std::filesystem::path path = WorldFolder() / ("world-" + std::to_string(++written) + ".lua");
  std::ostringstream placed;
  constexpr const char* kLists[] = {"foodPos", "waterPos", "caffeinePos", "wallPos"};
  for (int i = 0; i < items; ++i) {
    const char* list = kLists[i % 4];
    const int cell = i % 400;
    placed << list << ".size = " << list << ".size + 1; " << list << "[" << list
           << ".size] = { " << 1 + cell % 20 << ", " << 1 + cell / 20 << " }\n";
  }
  std::ofstream out(path);
  out << FixedWorldScript(0.25, 0.5, 0.75, 6, placed.str() + extra);
  out.close();
  if (!out) {
    std::fprintf(stderr, "bench: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  return path;
}

std::string DefaultWorldPath() { return TENDWELL_SOURCE_DIR "/Data/Scripts/AgentWorld.lua"; }

namespace {

std::string ReadScript(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "bench: cannot read %s\n", path.c_str());
    std::exit(1);
  }
  return text.str();
}

void IgnoreMenu(int) {}

}  // namespace

BenchScene::BenchScene(const std::string& scriptPath)
    : objects(ReadScript(scriptPath), FailOnScriptError, MonotonicCounter()) {
  EnsureBenchWindow();
  Shell& shell = objects.shell;
  InitScene(objects.textureCache, shell.textures, objects.camera, IgnoreMenu);
  ReshapeView(shell.window, kWindowSize, kWindowSize);
  shell.input.mouseX = kWindowSize / 2.0f;
  shell.input.mouseY = kWindowSize / 2.0f;
}

void BenchScene::Frame() { RunFrame(objects.shell); }

void EmptyFrame() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glFlush();
  glutSwapBuffers();
}

Stopwatch::Stopwatch()
    : wallStart(Seconds(CLOCK_MONOTONIC)), cpuStart(Seconds(CLOCK_PROCESS_CPUTIME_ID)) {}

Cost Stopwatch::Elapsed() const {
  return {Seconds(CLOCK_MONOTONIC) - wallStart, Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart};
}

long ResidentBytes() {
  long pages = 0;
  long resident = 0;
  std::FILE* file = std::fopen("/proc/self/statm", "r");
  if (file == nullptr) return -1;
  const int read = std::fscanf(file, "%ld %ld", &pages, &resident);
  std::fclose(file);
  return read == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

void ReportAgainstFloor(benchmark::State& state, const Cost& floor, const Cost& frame) {
  const double frames = static_cast<double>(state.iterations()) * kFrameBlock;
  state.counters["floor_ms"] = floor.wall / frames * 1e3;
  state.counters["frame_ms"] = frame.wall / frames * 1e3;
  state.counters["ratio"] = frame.wall / floor.wall;
  // The same with the processor time of the process's threads: blind to the
  // X server's share, but steadier when other programs load the machine.
  state.counters["cpu_ratio"] = frame.cpu / floor.cpu;
}
