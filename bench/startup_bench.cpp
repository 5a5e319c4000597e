// Start-up of the real viewer against a bare GLUT program that opens the same
// window: each runs from process start to its exit after one swapped frame
// (TENDWELL_EXIT_AFTER_FRAMES=1), in the repository, with its world script
// and images. The two take turns, so that both see the same load.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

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

void BM_StartUp(benchmark::State& state) {
  EnterSourceFolder();
  setenv("TENDWELL_EXIT_AFTER_FRAMES", "1", 1);
  Cost bare, viewer, cost;
  // The first runs fill the page cache and Mesa's shader cache.
  if (!RunToFirstFrame(BARE_WINDOW_PROGRAM, cost) || !RunToFirstFrame(TENDWELL_PROGRAM, cost)) {
    state.SkipWithError("a program did not start and end cleanly");
  }
  for (auto _ : state) {
    if (!RunToFirstFrame(BARE_WINDOW_PROGRAM, cost)) {
      state.SkipWithError("the bare window program failed");
      break;
    }
    bare += cost;
    if (!RunToFirstFrame(TENDWELL_PROGRAM, cost)) {
      state.SkipWithError("tendwell failed");
      break;
    }
    viewer += cost;
    state.SetIterationTime(cost.wall);
  }
  unsetenv("TENDWELL_EXIT_AFTER_FRAMES");
  const auto runs = static_cast<double>(state.iterations());
  state.counters["floor_ms"] = bare.wall / runs * 1e3;
  state.counters["startup_ms"] = viewer.wall / runs * 1e3;
  state.counters["ratio"] = viewer.wall / bare.wall;
  state.counters["cpu_ratio"] = viewer.cpu / bare.cpu;
}
BENCHMARK(BM_StartUp)->UseManualTime()->Iterations(6)->Repetitions(5)->Unit(benchmark::kMillisecond);

}  // namespace
