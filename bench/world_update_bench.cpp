// What one frame of the default world costs with the floor full: every cell
// that is not a fixture holds a wall or an item.

#include <benchmark/benchmark.h>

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
// still get about; items of the three kinds in turn everywhere else.
void FillFloor(ScriptHost& host) {
  constexpr const char* kItems[] = {kAddFood, kAddWater, kAddCaffeine};
  int item = 0;
  for (int z = 1; z <= 20; ++z) {
    for (int x = 1; x <= 20; ++x) {
      if (IsFixture(x, z)) continue;
      const bool wall = x % 4 == 0 && z % 5 != 0;
      host.CallFunction(wall ? kAddWall : kItems[item++ % 3], x + 0.5, z + 0.5);
    }
  }
}

void CountOccupiedCells(benchmark::State& state, ScriptHost& host) {
  WorldPositions positions;
  ReadWorldPositions(host, positions);
  state.counters["cells"] = static_cast<double>(positions.food.size() + positions.water.size() +
                                                positions.caffeine.size() + positions.walls.size());
}

// The agent lives on: it walks, eats and drinks through the run, so this is
// the cost of ordinary frames with a path search at every cell it reaches.
void BM_UpdateFullFloor(benchmark::State& state) {
  ScriptHost host(FailOnScriptError, DefaultWorldPath().c_str());
  FillFloor(host);
  for (auto _ : state) host.CallFunction(kUpdateFunction, kFrame, 0.0);
  CountOccupiedCells(state, host);
}
BENCHMARK(BM_UpdateFullFloor)->Iterations(kMinute)->Repetitions(5)->Unit(benchmark::kMicrosecond);

// The same with the twelve reads the viewer makes after each Update.
void BM_FrameWithReadsFullFloor(benchmark::State& state) {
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
BENCHMARK(BM_FrameWithReadsFullFloor)->Iterations(kMinute)->Repetitions(5)->Unit(benchmark::kMicrosecond);

// The worst frame: a wall toggled every frame makes the agent search the
// floor afresh and weigh every option.
void BM_UpdateAfterWallChangeFullFloor(benchmark::State& state) {
  ScriptHost host(FailOnScriptError, DefaultWorldPath().c_str());
  FillFloor(host);
  for (auto _ : state) {
    host.CallFunction(kAddWall, 20.5, 1.5);
    host.CallFunction(kUpdateFunction, kFrame, 0.0);
  }
  CountOccupiedCells(state, host);
}
BENCHMARK(BM_UpdateAfterWallChangeFullFloor)->Iterations(kMinute)->Repetitions(5)->Unit(benchmark::kMicrosecond);

void BM_UpdateEmptyFloor(benchmark::State& state) {
  ScriptHost host(FailOnScriptError, DefaultWorldPath().c_str());
  for (auto _ : state) host.CallFunction(kUpdateFunction, kFrame, 0.0);
}
BENCHMARK(BM_UpdateEmptyFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
