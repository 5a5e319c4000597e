// One whole frame of the viewer in a real 500 x 500 window, against the least
// its own pixels can cost: the floor drawing of the same world in the same
// window (floor_scene.h), which updates the same script and draws the same
// picture with plain immediate mode in the same order and nothing more. Two
// diagnostic floors run beside it: the sky and the ground alone (backdrop),
// which every frame draws before anything of the world, and a frame that
// only clears and swaps (empty). Blocks of every kind alternate, so that all
// see the same load; the ratios are the figures, the times only give the
// scale. The time column is that of one round of blocks of every kind.

#include <benchmark/benchmark.h>

#include "bench_scene.h"

namespace {

void BM_FrameDefaultWorld(benchmark::State& state) {
  BenchScene scene(DefaultWorldPath());
  BenchFloor floor(DefaultWorldPath());
  RunAgainstFloors(state, [&] { scene.Frame(); },
                   {{"floor", [&] { floor.scene.Frame(); }},
                    {"backdrop", [&] { floor.Backdrop(); }},
                    {"empty", EmptyFrame}});
}
BENCHMARK(BM_FrameDefaultWorld)
    ->UseManualTime()
    ->MinTime(4.0)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

// Worlds of N items, one to a cell. The same world without items runs in
// every iteration too (bare), so that the cost of one item stands apart from
// the fixed cost of a frame; it does not rise from 100 to 10,000 items unless
// something grows faster than the items.
void BM_FrameItems(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  const std::string world = WriteItemWorld(items);
  BenchScene scene(world);
  BenchScene bare(WriteItemWorld(0));
  BenchFloor floor(world);
  RunAgainstFloors(state, [&] { scene.Frame(); },
                   {{"floor", [&] { floor.scene.Frame(); }},
                    {"bare", [&] { bare.Frame(); }},
                    {"empty", EmptyFrame}});
  const double itemMs = state.counters["frame_ms"] - state.counters["bare_ms"];
  state.counters["us_per_item"] = itemMs * 1e3 / items;
}
BENCHMARK(BM_FrameItems)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->MinTime(4.0)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
