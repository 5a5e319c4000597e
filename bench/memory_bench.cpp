// Resident size of a long run: whole frames of a world with 1,000 items, as
// the viewer draws them, sampled after 1,000, 10,000 and 100,000 frames. Any
// leak of the frame, however small per frame, shows as growth between the
// first and the last sample.

#include <benchmark/benchmark.h>

#include "bench_scene.h"

namespace {

constexpr int kItems = 1000;
constexpr long kSamples[] = {1000, 10000, 100000};

double Megabytes(long bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

void BM_MemoryLongRun(benchmark::State& state) {
  BenchScene scene(WriteItemWorld(kItems));
  long resident[std::size(kSamples)] = {};
  for (auto _ : state) {
    long frames = 0;
    for (std::size_t i = 0; i < std::size(kSamples); ++i) {
      for (; frames < kSamples[i]; ++frames) scene.Frame();
      resident[i] = ResidentBytes();
    }
  }
  if (resident[0] < 0) state.SkipWithError("cannot read /proc/self/statm");
  state.counters["rss_1k_MB"] = Megabytes(resident[0]);
  state.counters["rss_10k_MB"] = Megabytes(resident[1]);
  state.counters["rss_100k_MB"] = Megabytes(resident[2]);
  state.counters["growth_MB"] = Megabytes(resident[2] - resident[0]);
}
BENCHMARK(BM_MemoryLongRun)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
