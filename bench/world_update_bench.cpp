// What one frame of the default world costs, on average and at worst: with
// the floor full (every cell that is not a fixture holds a wall or an item),
// with the world changed every frame so that the agent searches or decides
// afresh, and in a maze whose bed is a long walk away.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "bench_scene.h"
#include "script/script_host.h"
#include "script/world_contract.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;
// One simulated minute per run: the agent uses up items as it lives, and
// longer runs would measure an emptier floor.
constexpr benchmark::IterationCount kMinute = 3600;

bool IsFixture(int x, int z) { return (x == 3 && z == 3) || (x == 18 && z == 3) || (x == 18 && z == 18); }

// Walls in every fourth column with a gap every fifth row, so the agent can
// still get about; items of the three kinds in turn everywhere else. Returns
// the placement call of the item in the far corner (1, 20).
std::string FillFloor(ScriptHost& host) {
  constexpr const char* kItems[] = {kAddFood, kAddWater, kAddCaffeine};
  int item = 0;
  std::string corner;
  for (int z = 1; z <= 20; ++z) {
    for (int x = 1; x <= 20; ++x) {
      if (IsFixture(x, z)) continue;
      const bool wall = x % 4 == 0 && z % 5 != 0;
      const char* call = wall ? kAddWall : kItems[item++ % 3];
      host.CallFunction(call, x + 0.5, z + 0.5);
      if (x == 1 && z == 20) corner = call;
    }
  }
  return corner;
}

// The far-bed maze of docs/default-world.md: wall rows one corridor apart.
void BuildMaze(ScriptHost& host) {
  struct Row {
    int z, fromX, toX;
  };
  constexpr Row kRows[] = {{9, 2, 20}, {11, 1, 19}, {13, 2, 20}, {15, 1, 19}, {17, 2, 20}};
  for (const Row& row : kRows) {
    for (int x = row.fromX; x <= row.toX; ++x) host.CallFunction(kAddWall, x + 0.5, row.z + 0.5);
  }
}

void CountOccupiedCells(benchmark::State& state, ScriptHost& host) {
  WorldPositions positions;
  ReadWorldPositions(host, positions);
  state.counters["cells"] = static_cast<double>(positions.food.size() + positions.water.size() +
                                                positions.caffeine.size() + positions.walls.size());
}

// This thread's processor time in microseconds: unlike the wall clock it
// stops while another process has the core, so the slowest frame is the
// script's own and not the machine's load.
double ThreadMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// Times every Update on its own and reports the slowest and the 99.9th
// percentile frame, in microseconds of processor time, beside Google
// Benchmark's mean. `before` runs ahead of each Update, outside the timing.
template <typename Before>
void TimeFrames(benchmark::State& state, ScriptHost& host, Before before) {
  std::vector<double> frames;
  frames.reserve(static_cast<std::size_t>(state.max_iterations));
  for (auto _ : state) {
    before();
    const double start = ThreadMicroseconds();
    host.CallFunction(kUpdateFunction, kFrame, 0.0);
    frames.push_back(ThreadMicroseconds() - start);
  }
  std::sort(frames.begin(), frames.end());
  state.counters["worst_us"] = frames.back();
  state.counters["p999_us"] = frames[frames.size() * 999 / 1000];
}

// The agent lives on: it walks, eats and drinks through the run, so this is
// the cost of ordinary frames, searching as it goes.
void BM_WorldUpdateFullFloor(benchmark::State& state) {
  ScriptHost host(FailOnScriptError, DefaultWorldPath().c_str());
  FillFloor(host);
  TimeFrames(state, host, [] {});
  CountOccupiedCells(state, host);
}
BENCHMARK(BM_WorldUpdateFullFloor)->Iterations(kMinute)->Repetitions(5)->Unit(benchmark::kMicrosecond);

// The same with the twelve reads the viewer makes after each Update.
void BM_WorldFrameWithReadsFullFloor(benchmark::State& state) {
  ScriptHost host(FailOnScriptError, DefaultWorldPath().c_str());
  FillFloor(host);
  WorldPositions positions;
  for (auto _ : state) {
    host.CallFunction(kUpdateFunction, kFrame, 0.0);
    ReadWorldPositions(host, positions);
    benchmark::DoNotOptimize(positions);
    benchmark::DoNotOptimize(ReadNeeds(host));
  }
  CountOccupiedCells(state, host);
}
BENCHMARK(BM_WorldFrameWithReadsFullFloor)->Iterations(kMinute)->Repetitions(5)->Unit(benchmark::kMicrosecond);

// A wall toggled every frame: every frame searches the floor afresh.
void BM_WorldUpdateAfterWallChangeFullFloor(benchmark::State& state) {
  ScriptHost host(FailOnScriptError, DefaultWorldPath().c_str());
  FillFloor(host);
  TimeFrames(state, host, [&] { host.CallFunction(kAddWall, 20.5, 1.5); });
  CountOccupiedCells(state, host);
}
BENCHMARK(BM_WorldUpdateAfterWallChangeFullFloor)->Iterations(kMinute)->Repetitions(5)->Unit(benchmark::kMicrosecond);

// An item toggled far off every frame: every frame weighs every plan again.
void BM_WorldUpdateAfterItemChangeFullFloor(benchmark::State& state) {
  ScriptHost host(FailOnScriptError, DefaultWorldPath().c_str());
  const std::string corner = FillFloor(host);
  TimeFrames(state, host, [&] { host.CallFunction(corner.c_str(), 1.5, 20.5); });
  CountOccupiedCells(state, host);
}
BENCHMARK(BM_WorldUpdateAfterItemChangeFullFloor)->Iterations(kMinute)->Repetitions(5)->Unit(benchmark::kMicrosecond);

// Ten simulated minutes in the far-bed maze, long walks and deadlines included.
void BM_WorldUpdateMaze(benchmark::State& state) {
  ScriptHost host(FailOnScriptError, DefaultWorldPath().c_str());
  BuildMaze(host);
  TimeFrames(state, host, [] {});
}
BENCHMARK(BM_WorldUpdateMaze)->Iterations(10 * kMinute)->Repetitions(3)->Unit(benchmark::kMicrosecond);

void BM_WorldUpdateEmptyFloor(benchmark::State& state) {
  ScriptHost host(FailOnScriptError, DefaultWorldPath().c_str());
  for (auto _ : state) host.CallFunction(kUpdateFunction, kFrame, 0.0);
}
BENCHMARK(BM_WorldUpdateEmptyFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
