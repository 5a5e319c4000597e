#pragma once
// What the window benchmarks share: one real 500 x 500 GLUT window, worlds
// written to files, a scene that runs whole frames as the viewer does, and
// the clocks that every figure is taken with.

#include <benchmark/benchmark.h>

#include <string>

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
// dealt to the four lists in turn (food, water, caffeine, wall) and laid on
// the floor's cells row by row (from the 401st item on they stack on those
// already there), an empty Update, and then the Lua text extra. Returns the
// file's path, in a folder of this process that is removed at exit.
std::string WriteItemWorld(int items, const std::string& extra = {});
std::string DefaultWorldPath();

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

// The floor of a frame in the same window: clear and swap, nothing drawn.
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

// Per-frame times of the floor and of the measured frames, and their ratio in
// wall-clock and in processor time.
void ReportAgainstFloor(benchmark::State& state, const Cost& floor, const Cost& frame);

// Blocks of empty frames and of the given frames in turn, after a warm-up of
// both; the iteration time is that of one block of the given frames.
template <typename Fn>
void RunAgainstFloor(benchmark::State& state, Fn&& frame) {
  for (int i = 0; i < kWarmUpBlocks; ++i) {
    CostOf(kFrameBlock, EmptyFrame);
    CostOf(kFrameBlock, frame);
  }
  Cost floor, drawn;
  for (auto _ : state) {
    floor += CostOf(kFrameBlock, EmptyFrame);
    const Cost cost = CostOf(kFrameBlock, frame);
    drawn += cost;
    state.SetIterationTime(cost.wall);
  }
  ReportAgainstFloor(state, floor, drawn);
}
