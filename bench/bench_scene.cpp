/*
 * Provides the window benchmarks' shared machinery: one GLUT window opened on first need, Lua
 * world files in a temporary folder removed at exit, scene and floor wrappers, and two clocks.
 * Anything that needs a GL context calls EnsureBenchWindow first; BenchFloor does this even before
 * its member is built. CostsInTurn runs blocks of frames of each drawing in rotation and divides
 * the summed costs into per-frame costs. RunAgainstFloors puts the frame after the floors and
 * turns those costs into counters.
 */
#include "bench_scene.h"

#include <GL/freeglut.h>
#include <unistd.h>

#include <algorithm>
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

// Zero means the window is not open yet; EnsureBenchWindow and BenchWindowIsOpen both test for it.
int window = 0;

// GLUT wants a display callback for a shown window. Frames here are driven by direct calls, not
// through this callback.
void DrawNothing() {}

// A plain array, so that it outlives every exit-time teardown that uses it.
char worldFolder[] = "/tmp/tendwell-bench-XXXXXX";

void RemoveWorldFolder() { std::filesystem::remove_all(worldFolder); }

// The lambda runs once, on the first call. mkdtemp rewrites the XXXXXX in place, which is why
// worldFolder is a writable array. Removal at exit is registered only after the folder exists, and
// a failure to create it ends the process.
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

// Turns a timespec into seconds, so 2 s and 500,000,000 ns gives 2.5.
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

// glutInit takes a writable argc and argv, so a one-name argument list is built here. The fixed GL
// state is set only after the window and its context exist.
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

// Worked example with 5 items: 5 + 4 = 9 cells gives side 3 and first 10, which is the square from
// 10 to 12 in x and z. Cell (10,10) is taken, so food, water, caffeine, wall and food go to
// (11,10), (12,10), (10,11), (11,11) and (12,11). The side counts all four taken cells even when
// they lie outside the square, so the loop always finds enough free cells.
std::string WriteItemWorld(int items, const std::string& extra) {
  static int written = 0;
  const std::filesystem::path path = WorldFolder() / ("world-" + std::to_string(++written) + ".lua");
  // The cells of FixedWorldScript's fixtures and agent stay free.
  constexpr int kTaken[][2] = {{3, 3}, {18, 3}, {18, 18}, {10, 10}};
  int side = 1;
  while (side * side < items + static_cast<int>(std::size(kTaken))) ++side;
  const int first = 11 - side / 2;  // centres the square on the floor's centre, 10.5
  std::ostringstream placed;
  constexpr const char* kLists[] = {"foodPos", "waterPos", "caffeinePos", "wallPos"};
  int placedCount = 0;
  for (int cell = 0; placedCount < items; ++cell) {
    const int x = first + cell % side;
    const int z = first + cell / side;
    bool taken = false;
    for (const auto& t : kTaken) taken = taken || (t[0] == x && t[1] == z);
    if (taken) continue;
    // Deals the items round-robin over the four lists, in the order of kLists.
    const char* list = kLists[placedCount++ % 4];
    placed << list << ".size = " << list << ".size + 1; " << list << "[" << list
           << ".size] = { " << x << ", " << z << " }\n";
  }
  std::ofstream out(path);
  // The placement lines, with extra after them, form the last argument of FixedWorldScript.
  out << FixedWorldScript(0.25, 0.5, 0.75, 6, placed.str() + extra);
  out.close();
  // Checked after close so that a failure during the final flush is caught as well.
  if (!out) {
    std::fprintf(stderr, "bench: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  return path;
}

std::string DefaultWorldPath() { return TENDWELL_SOURCE_DIR "/Data/Scripts/AgentWorld.lua"; }

std::vector<std::string> ExampleWorlds() {
  std::vector<std::string> worlds;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(TENDWELL_SOURCE_DIR) / "worlds")) {
    if (entry.is_regular_file() && entry.path().extension() == ".lua") {
      worlds.push_back("worlds/" + entry.path().filename().string());
    }
  }
  std::sort(worlds.begin(), worlds.end());
  // Added after the sort, so the default world is always last.
  worlds.push_back("Data/Scripts/AgentWorld.lua");
  return worlds;
}

namespace {

// InitScene takes a menu callback; the benchmarks never act on a menu choice.
void IgnoreMenu(int) {}

}  // namespace

// The shell runs a copy of the script from a file of its own; the copy
// loads the script from where it is, so that a world finds its lib/.
BenchScene::BenchScene(const std::string& scriptPath)
    : objects("dofile(\"" + scriptPath + "\")\n", FailOnScriptError, MonotonicCounter()) {
  // The objects member, with its script host, is already built here. The window is opened now,
  // before InitScene and ReshapeView use it.
  EnsureBenchWindow();
  Shell& shell = objects.shell;
  InitScene(objects.textureCache, shell.textures, objects.camera, IgnoreMenu);
  ReshapeView(shell.window, kWindowSize, kWindowSize);
  shell.input.mouseX = kWindowSize / 2.0f;
  shell.input.mouseY = kWindowSize / 2.0f;
}

void BenchScene::Frame() { RunFrame(objects.shell); }

namespace {

// Opens the window before a member that needs its context is built.
const std::string& InBenchWindow(const std::string& path) {
  // Returns its argument unchanged. Its only effect is to open the window within BenchFloor's
  // initialiser list, before scene is constructed.
  EnsureBenchWindow();
  return path;
}

}  // namespace

BenchFloor::BenchFloor(const std::string& scriptPath)
    : scene(InBenchWindow(scriptPath), kWindowSize, kWindowSize) {
  scene.mouseX = kWindowSize / 2.0f;
  scene.mouseY = kWindowSize / 2.0f;
}

void BenchFloor::Backdrop() {
  scene.Draw({.lastStep = FloorStep::kGround});
  glutSwapBuffers();
}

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

// statm gives the program's size and its resident part in pages, so 25,000 resident pages of 4,096
// bytes make 102,400,000 bytes. It returns -1 if the file cannot be opened or fewer than two
// fields are read.
long ResidentBytes() {
  long pages = 0;
  long resident = 0;
  std::FILE* file = std::fopen("/proc/self/statm", "r");
  if (file == nullptr) return -1;
  const int read = std::fscanf(file, "%ld %ld", &pages, &resident);
  std::fclose(file);
  return read == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

std::vector<Cost> CostsInTurn(benchmark::State& state, const std::vector<Drawing>& drawings) {
  // Every drawing runs kWarmUpBlocks blocks first, uncounted, so that first-use compilation stays
  // out of the figures.
  for (int i = 0; i < kWarmUpBlocks; ++i) {
    for (const Drawing& d : drawings) CostOf(kFrameBlock, d.frame);
  }
  // Each iteration starts with the next drawing, so that none always follows
  // the same other.
  std::vector<Cost> costs(drawings.size());
  std::size_t start = 0;
  for (auto _ : state) {
    double round = 0.0;
    for (std::size_t k = 0; k < drawings.size(); ++k) {
      // With three drawings, iteration 0 runs them in the order 0, 1, 2, the next 1, 2, 0, then 2,
      // 0, 1. Costs are summed by index, so results keep the order given.
      const std::size_t i = (start + k) % drawings.size();
      const Cost cost = CostOf(kFrameBlock, drawings[i].frame);
      costs[i] += cost;
      round += cost.wall;
    }
    // Reports the round's wall time as the iteration's, which the benchmark uses only when it runs
    // with manual time.
    state.SetIterationTime(round);
    start = (start + 1) % drawings.size();
  }
  // Each drawing ran kFrameBlock frames per iteration, so 100 iterations give 800 frames to divide
  // by.
  const double frames = static_cast<double>(state.iterations()) * kFrameBlock;
  for (Cost& cost : costs) cost = {cost.wall / frames, cost.cpu / frames};
  return costs;
}

// The frame goes last, so costs.back() is its cost. A floor named "floor" yields floor_ratio, the
// counter kTargets checks. For example, 2.1 ms against 2.0 ms gives 1.05.
void RunAgainstFloors(benchmark::State& state, const std::function<void()>& frame,
                      const std::vector<Drawing>& floors) {
  std::vector<Drawing> drawings = floors;
  drawings.push_back({"frame", frame});
  const std::vector<Cost> costs = CostsInTurn(state, drawings);
  const Cost& drawn = costs.back();
  state.counters["frame_ms"] = drawn.wall * 1e3;
  for (std::size_t i = 0; i < floors.size(); ++i) {
    const std::string& name = floors[i].name;
    state.counters[name + "_ms"] = costs[i].wall * 1e3;
    state.counters[name + "_ratio"] = drawn.wall / costs[i].wall;
    state.counters[name + "_cpu_ratio"] = drawn.cpu / costs[i].cpu;
  }
}
