#pragma once
// What the window benchmarks share: one real 500 x 500 GLUT window, worlds
// written to files, a scene that runs whole frames as the viewer does, its
// floor drawing in the same window, and the clocks that every figure is
// taken with.

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "floor_scene.h"
#include "support/test_shell.h"

// Every benchmark's script host ends the run on a script error: a figure
// taken past one would be of something else.
void FailOnScriptError(const char* text);

// Relative paths (the scene images, Data/Scripts) resolve in the repository,
// as they do for the viewer started there.
void EnterSourceFolder();

// Opens the window once per process, as the viewer opens its own, and makes
// its context current. Later calls only make it current again.
void EnsureBenchWindow();
bool BenchWindowIsOpen();

// Mesa's renderer string of the window's context.
std::string RendererName();

// A world whose fixtures and agent stand still, with the given number of items
// dealt to the four lists in turn (food, water, caffeine, wall), one to a
// cell as a world script may place them: row by row over the smallest square
// of cells round the floor's centre that holds them and the four cells of the
// fixtures and the agent, on the floor and beyond it. Then an empty Update
// and the Lua text extra. Returns the file's path, in a folder of this
// process that is removed at exit.
std::string WriteItemWorld(int items, const std::string& extra = {});
std::string DefaultWorldPath();
// Every worlds/*.lua, in name order, then the default world: paths from the
// repository's root.
std::vector<std::string> ExampleWorlds();

// The four program-wide objects and the shell variables on the real clock,
// set up by the viewer's own start-up, with the pointer over the middle of the
// window.
class BenchScene {
public:
  explicit BenchScene(const std::string& scriptPath);
  BenchScene(const BenchScene&) = delete;
  BenchScene& operator=(const BenchScene&) = delete;

  // One whole frame: the viewer's display callback's work.
  void Frame();

  // The program-wide objects and shell variables, for drawing parts of a frame.
  Shell& State() { return objects.shell; }

private:
  TestShell objects;
};

// The floor drawing of a world in the same window, with the pointer where
// BenchScene has it.
struct BenchFloor {
  explicit BenchFloor(const std::string& scriptPath);

  // Sky and ground alone, as the frame draws them, and the swap.
  void Backdrop();

  FloorScene scene;
};

// A frame that only clears and swaps, nothing drawn: a diagnostic floor.
void EmptyFrame();

// Wall-clock seconds, and the processor seconds of every thread of this
// process (the renderer rasterises on threads of its own). The second does
// not see what other programs take from the machine, nor the X server's work.
struct Cost {
  double wall = 0.0;
  double cpu = 0.0;

  Cost& operator+=(const Cost& other) {
    wall += other.wall;
    cpu += other.cpu;
    return *this;
  }
};

struct Stopwatch {
  Stopwatch();
  Cost Elapsed() const;

  double wallStart;
  double cpuStart;
};

// The cost of calling fn count times.
template <typename Fn>
Cost CostOf(int count, Fn&& fn) {
  const Stopwatch watch;
  for (int i = 0; i < count; ++i) fn();
  return watch.Elapsed();
}

// Resident set size of this process, in bytes; -1 if it cannot be read.
long ResidentBytes();

// Frames back to back, as the idle callback runs them; a block boundary is
// the only place where one kind's pipelined work could spill into the other.
inline constexpr int kFrameBlock = 8;
// Drawing states are compiled on first use; that belongs to start-up.
inline constexpr int kWarmUpBlocks = 4;

// One kind of frame, and the name its counters go by.
struct Drawing {
  std::string name;
  std::function<void()> frame;
};

// Blocks of kFrameBlock frames of each drawing in turn, after a warm-up of
// all, so that every drawing sees the same load; the cost of one frame of
// each, in the order given. An iteration is one round of blocks, and its time
// the round's.
std::vector<Cost> CostsInTurn(benchmark::State& state, const std::vector<Drawing>& drawings);

// The frame against floors measured in the same run: frame_ms, and for each
// floor <name>_ms, <name>_ratio (frame / floor, wall-clock) and
// <name>_cpu_ratio (the same in the processor time of the process's
// threads: blind to the X server's share, steadier under other programs'
// load).
void RunAgainstFloors(benchmark::State& state, const std::function<void()>& frame,
                      const std::vector<Drawing>& floors);
