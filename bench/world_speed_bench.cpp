// How many times faster than real time tendwell-sim runs the example worlds
// (worlds/*.lua) and the default world, run as an author runs one: the trace
// by default, and --summary. The figure is the slowest world's simulated
// seconds per second of the runner's processor time (user and system, which
// other programs' load hardly moves), with the wall-clock figure beside it.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "bench_scene.h"

namespace fs = std::filesystem;

namespace {

// Simulated seconds per run: long enough that loading the world is a small
// part of it, as it is of an hour's run.
constexpr double kSimulated = 900.0;

struct RunCost {
  double wall = 0.0;
  double cpu = 0.0;
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

// Runs the runner in the repository with its output thrown away; nothing on
// a run that fails.
std::optional<RunCost> RunSim(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(126);
    if (chdir(TENDWELL_SOURCE_DIR) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  RunCost cost;
  cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cost.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  return cost;
}

void BM_ExampleWorldsRealTime(benchmark::State& state) {
  const std::vector<std::string> worlds = ExampleWorlds();
  const std::vector<std::vector<std::string>> modes = {{}, {"--summary"}};
  const std::string seconds = std::to_string(kSimulated);
  double worstCpu = std::numeric_limits<double>::infinity();
  double worstWall = std::numeric_limits<double>::infinity();
  std::string slowest;
  for (auto _ : state) {
    for (const std::string& world : worlds) {
      for (const auto& mode : modes) {
        std::vector<std::string> arguments = {SIM_PROGRAM, "--script", world, "--seconds", seconds};
        arguments.insert(arguments.end(), mode.begin(), mode.end());
        const auto cost = RunSim(arguments);
        if (!cost) {
          state.SkipWithError(("tendwell-sim failed on " + world).c_str());
          return;
        }
        const double cpuSpeed = kSimulated / std::max(cost->cpu, 1e-3);
        if (cpuSpeed < worstCpu) {
          worstCpu = cpuSpeed;
          slowest = world + (mode.empty() ? "" : " " + mode.front());
        }
        worstWall = std::min(worstWall, kSimulated / std::max(cost->wall, 1e-3));
      }
    }
  }
  state.counters["worst_speedup"] = worstCpu;
  state.counters["worst_wall_speedup"] = worstWall;
  state.SetLabel("slowest: " + slowest);
}
BENCHMARK(BM_ExampleWorldsRealTime)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);

// The default world's processor time for a simulated hour with --summary,
// the run its figures are made with (target in bench_report.cpp).
void BM_DefaultWorldHour(benchmark::State& state) {
  double cpu = 0.0;
  for (auto _ : state) {
    const auto cost = RunSim({SIM_PROGRAM, "--seconds", "3600", "--summary"});
    if (!cost) {
      state.SkipWithError("tendwell-sim failed on the default world");
      return;
    }
    cpu = cost->cpu;
  }
  state.counters["cpu_s_per_hour"] = cpu;
}
BENCHMARK(BM_DefaultWorldHour)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);

}  // namespace
