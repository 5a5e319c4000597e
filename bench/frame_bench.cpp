// One whole frame in a real 500 x 500 window, against the floor of a frame
// that only clears and swaps, in the same window and the same run. Blocks of
// each kind of frame alternate, so that both see the same load on the
// machine; the ratio is the figure, the times only give the scale. The time
// column is that of one block of the measured frames; the counters are per
// frame.

#include <benchmark/benchmark.h>

#include "bench_scene.h"

namespace {

void BM_FrameDefaultWorld(benchmark::State& state) {
  BenchScene scene(DefaultWorldPath());
  RunAgainstFloor(state, [&] { scene.Frame(); });
}
BENCHMARK(BM_FrameDefaultWorld)
    ->UseManualTime()
    ->MinTime(2.0)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

// The same world without items is drawn in every iteration too, so that the
// cost of one item stands apart from the fixed cost of a frame; it stays the
// same from 100 to 10,000 items if the cost grows linearly.
void BM_FrameItems(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  BenchScene scene(WriteItemWorld(items));
  BenchScene bare(WriteItemWorld(0));
  auto frame = [&] { scene.Frame(); };
  auto bareFrame = [&] { bare.Frame(); };
  for (int i = 0; i < kWarmUpBlocks; ++i) {
    CostOf(kFrameBlock, EmptyFrame);
    CostOf(kFrameBlock, bareFrame);
    CostOf(kFrameBlock, frame);
  }
  Cost floor, bareCost, drawn;
  for (auto _ : state) {
    floor += CostOf(kFrameBlock, EmptyFrame);
    bareCost += CostOf(kFrameBlock, bareFrame);
    const Cost cost = CostOf(kFrameBlock, frame);
    drawn += cost;
    state.SetIterationTime(cost.wall);
  }
  ReportAgainstFloor(state, floor, drawn);
  const double frames = static_cast<double>(state.iterations()) * kFrameBlock;
  state.counters["bare_ms"] = bareCost.wall / frames * 1e3;
  state.counters["us_per_item"] = (drawn.wall - bareCost.wall) / frames / items * 1e6;
}
BENCHMARK(BM_FrameItems)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->MinTime(2.0)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
