// Start-up of the real viewer against its floor, tendwell-floor: a program
// that opens the same window, runs the same world script, uploads the same 19
// images, builds the same menu and draws the same first frame, with nothing
// of the viewer's code. A bare window that only clears and swaps runs beside
// them as a diagnostic. Each runs from process start to its exit after one
// swapped frame (TENDWELL_EXIT_AFTER_FRAMES=1), in the repository; they take
// turns, so that all see the same load.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_scene.h"

extern char** environ;

namespace {

// Runs program to its end; true if it ended with exit code 0. cost gets the
// wall time and the processor time of all the program's threads.
bool RunToFirstFrame(const char* program, Cost& cost) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(program), nullptr};
  const Stopwatch watch;
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  cost.wall = watch.Elapsed().wall;
  cost.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
             static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// Every round runs the three programs once, starting with the next one each
// time. The figures are medians over the rounds: one start slowed by a burst
// of other work does not move them.
void BM_StartUp(benchmark::State& state) {
  EnterSourceFolder();
  setenv("TENDWELL_EXIT_AFTER_FRAMES", "1", 1);
  constexpr const char* kNames[] = {"bare", "floor", "viewer"};
  constexpr const char* kPaths[] = {BARE_WINDOW_PROGRAM, FLOOR_PROGRAM, TENDWELL_PROGRAM};
  constexpr std::size_t kViewer = 2;
  Cost cost;
  // The first runs fill the page cache and Mesa's shader cache.
  for (const char* path : kPaths) {
    if (!RunToFirstFrame(path, cost)) {
      state.SkipWithError("a program did not start and end cleanly");
    }
  }
  std::vector<Cost> rounds[std::size(kPaths)];
  std::size_t start = 0;
  for (auto _ : state) {
    double round = 0.0;
    for (std::size_t k = 0; k < std::size(kPaths); ++k) {
      const std::size_t i = (start + k) % std::size(kPaths);
      if (!RunToFirstFrame(kPaths[i], cost)) {
        state.SkipWithError((std::string(kNames[i]) + " failed").c_str());
        break;
      }
      rounds[i].push_back(cost);
      round += cost.wall;
    }
    state.SetIterationTime(round);
    start = (start + 1) % std::size(kPaths);
  }
  unsetenv("TENDWELL_EXIT_AFTER_FRAMES");
  if (rounds[kViewer].size() != rounds[0].size() || rounds[kViewer].empty()) return;
  auto wall = [&](std::size_t i) {
    std::vector<double> values;
    for (const Cost& c : rounds[i]) values.push_back(c.wall);
    return Median(values);
  };
  state.counters["startup_ms"] = wall(kViewer) * 1e3;
  for (std::size_t i = 0; i < kViewer; ++i) {
    const std::string name = kNames[i];
    std::vector<double> ratios, cpuRatios;
    for (std::size_t r = 0; r < rounds[i].size(); ++r) {
      ratios.push_back(rounds[kViewer][r].wall / rounds[i][r].wall);
      cpuRatios.push_back(rounds[kViewer][r].cpu / rounds[i][r].cpu);
    }
    state.counters[name + "_ms"] = wall(i) * 1e3;
    state.counters[name + "_ratio"] = Median(ratios);
    state.counters[name + "_cpu_ratio"] = Median(cpuRatios);
  }
}
BENCHMARK(BM_StartUp)
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
