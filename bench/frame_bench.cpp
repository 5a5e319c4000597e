// One whole frame in a real 500 x 500 window, against the floor of a frame
// that only clears and swaps, in the same window and the same run. Blocks of
// each kind of frame alternate, so that both see the same load on the
// machine; the ratio is the figure, the times only give the scale. The time
// column is that of one block of the measured frames; the counters are per
// frame.

#include <benchmark/benchmark.h>

#include "bench_scene.h"

namespace {

// Frames back to back, as the idle callback runs them; a block boundary is
// the only place where one kind's pipelined work could spill into the other.
constexpr int kBlock = 8;
// Drawing states are compiled on first use; that belongs to start-up.
constexpr int kWarmUpBlocks = 4;

struct Totals {
  Cost floor;
  Cost frame;
  Cost bare;  // the same world without its items
};

void ReportAgainstFloor(benchmark::State& state, const Totals& totals) {
  const double frames = static_cast<double>(state.iterations()) * kBlock;
  state.counters["floor_ms"] = totals.floor.wall / frames * 1e3;
  state.counters["frame_ms"] = totals.frame.wall / frames * 1e3;
  state.counters["ratio"] = totals.frame.wall / totals.floor.wall;
  // The same with the processor time of the process's threads: blind to the
  // X server's share, but steadier when other programs load the machine.
  state.counters["cpu_ratio"] = totals.frame.cpu / totals.floor.cpu;
}

void BM_FrameDefaultWorld(benchmark::State& state) {
  BenchScene scene(DefaultWorldPath());
  auto frame = [&] { scene.Frame(); };
  for (int i = 0; i < kWarmUpBlocks; ++i) {
    CostOf(kBlock, EmptyFrame);
    CostOf(kBlock, frame);
  }
  Totals totals;
  for (auto _ : state) {
    totals.floor += CostOf(kBlock, EmptyFrame);
    const Cost cost = CostOf(kBlock, frame);
    totals.frame += cost;
    state.SetIterationTime(cost.wall);
  }
  ReportAgainstFloor(state, totals);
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
    CostOf(kBlock, EmptyFrame);
    CostOf(kBlock, bareFrame);
    CostOf(kBlock, frame);
  }
  Totals totals;
  for (auto _ : state) {
    totals.floor += CostOf(kBlock, EmptyFrame);
    totals.bare += CostOf(kBlock, bareFrame);
    const Cost cost = CostOf(kBlock, frame);
    totals.frame += cost;
    state.SetIterationTime(cost.wall);
  }
  ReportAgainstFloor(state, totals);
  const double frames = static_cast<double>(state.iterations()) * kBlock;
  state.counters["bare_ms"] = totals.bare.wall / frames * 1e3;
  state.counters["us_per_item"] = (totals.frame.wall - totals.bare.wall) / frames / items * 1e6;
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
