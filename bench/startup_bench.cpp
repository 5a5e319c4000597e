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

#include <cstdio>
#include <cstdlib>
#include <string>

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
  struct Program {
    const char* name;
    const char* path;
    Cost total;
  };
  Program programs[] = {{"bare", BARE_WINDOW_PROGRAM, {}},
                        {"floor", FLOOR_PROGRAM, {}},
                        {"viewer", TENDWELL_PROGRAM, {}}};
  Cost cost;
  // The first runs fill the page cache and Mesa's shader cache.
  for (const Program& p : programs) {
    if (!RunToFirstFrame(p.path, cost)) {
      state.SkipWithError("a program did not start and end cleanly");
    }
  }
  for (auto _ : state) {
    for (Program& p : programs) {
      if (!RunToFirstFrame(p.path, cost)) {
        state.SkipWithError((std::string(p.name) + " failed").c_str());
        break;
      }
      p.total += cost;
    }
    state.SetIterationTime(cost.wall);
  }
  unsetenv("TENDWELL_EXIT_AFTER_FRAMES");
  const auto runs = static_cast<double>(state.iterations());
  const Cost& viewer = programs[2].total;
  state.counters["startup_ms"] = viewer.wall / runs * 1e3;
  for (const Program& p : {programs[0], programs[1]}) {
    const std::string name = p.name;
    state.counters[name + "_ms"] = p.total.wall / runs * 1e3;
    state.counters[name + "_ratio"] = viewer.wall / p.total.wall;
    state.counters[name + "_cpu_ratio"] = viewer.cpu / p.total.cpu;
  }
}
BENCHMARK(BM_StartUp)->UseManualTime()->Iterations(6)->Repetitions(5)->Unit(benchmark::kMillisecond);

}  // namespace
