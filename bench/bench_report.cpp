// The benchmarks' main: Google Benchmark's own report, then a summary of every
// counter (the median of the repetitions and their range), each target with
// its figure, and the machine that the figures come from.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench_scene.h"

namespace {

// One row of the targets table. The benchmark field must match the name the reporter builds (the
// function name, then "/" and the arguments if there are any). Only the median of the counter's
// repetitions is compared with the limit; the lowest and highest are printed for reading.
struct Target {
  const char* benchmark;
  const char* counter;
  double limit;  // the figure must not exceed it, or with atLeast not fall below it
  const char* figure;
  bool atLeast = false;
};

// Rows are printed in this order, and each row is looked up on its own, so BM_Experiment can be
// checked on two counters. The 1 / 1.8 limit is about 0.556, which is a wall share 1.8 times
// faster than the runs made one at a time.
constexpr Target kTargets[] = {
    {"BM_FrameDefaultWorld", "floor_ratio", 1.05, "frame, default world / floor drawing"},
    {"BM_FrameItems/1000", "floor_ratio", 1.05, "frame, 1,000 items / floor drawing"},
    {"BM_BridgeListRead", "ratio", 1.2, "10,000-entry list read / hand-written calls"},
    {"BM_BridgeFrameTraffic", "traffic_us", 10.0, "script traffic per frame, microseconds"},
    {"BM_StartUp", "floor_ratio", 1.05, "start-up to first frame / floor program"},
    {"BM_MemoryLongRun", "growth_MB", 1.0, "resident growth, 1,000 to 100,000 frames, MB"},
    {"BM_RunnerTraceFrame", "ratio", 1.3, "runner frame, trace / hand-written calls"},
    {"BM_RunnerSummaryFrame", "ratio", 1.3, "runner frame, summary / hand-written calls"},
    {"BM_WorldUpdateFullFloor", "worst_us", 100.0, "worst Update, full floor, microseconds"},
    {"BM_WorldUpdateAfterWallChangeFullFloor", "worst_us", 100.0,
     "worst Update, wall toggled, microseconds"},
    {"BM_WorldUpdateAfterItemChangeFullFloor", "worst_us", 100.0,
     "worst Update, item toggled, microseconds"},
    {"BM_WorldUpdateMaze", "worst_us", 100.0, "worst Update, far-bed maze, microseconds"},
    {"BM_ExampleWorldsRealTime", "worst_speedup", 1000.0, "example world, simulated / real time", true},
    {"BM_DefaultWorldHour", "cpu_s_per_hour", 0.7, "default world, processor seconds a simulated hour"},
    {"BM_RunnerOverWorldUpdates", "worst_ratio", 1.3, "runner --summary / the world's own Updates, worst world"},
    {"BM_Experiment", "wall_share", 1 / 1.8, "experiment wall time / its runs one at a time"},
    {"BM_Experiment", "machinery_share", 0.05, "experiment machinery's processor time / runs'"},
};

// Linear growth: what one more item costs does not rise from 100 to 10,000
// items, as it would if anything grew with the square of the items.
constexpr double kPerItemRise = 1.5;
// Order matters: PrintLinearity divides the third entry's cost per item by the first's, so the
// first must be the smallest run and the last the largest.
constexpr const char* kItemRuns[] = {"BM_FrameItems/100", "BM_FrameItems/1000",
                                     "BM_FrameItems/10000"};

struct Spread {
  double median = 0.0;
  double low = 0.0;
  double high = 0.0;
};

// Takes a copy so that sorting leaves the stored repetitions in their order. Each vector it gets
// comes from samples, where a counter's vector is created by its first push_back, so none is
// empty.
Spread SpreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // Five values give the third after sorting. For four, such as {1, 2, 4, 9}, it gives the mean of
  // the middle two: (2 + 4) / 2 = 3.
  const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
  return {median, values.front(), values.back()};
}

// Keeps every repetition's counters, by benchmark and argument, while the
// console report goes on as usual.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
  // Colours only for a terminal: a log or a pipe gets plain text.
  SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  // Keeps only plain iterations that did not fail, which leaves out the mean, median and deviation
  // rows that repetitions add. For example, function BM_FrameItems with args "1000" is kept under
  // "BM_FrameItems/1000", the key that kTargets and kItemRuns use.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      // The first run of a benchmark creates its entry. Each later repetition appends one value to
      // every counter's vector.
      auto& counters = samples[name];
      for (const auto& [counter, value] : run.counters) counters[counter].push_back(value.value);
    }
    // Forwards the runs after recording them, so the console report is the base reporter's own.
    ConsoleReporter::ReportRuns(runs);
  }

  // Returns nullptr when the benchmark did not run, for example when a filter left it out, or when
  // it has no counter of that name. The pointer points into samples.
  const std::vector<double>* Find(const std::string& benchmark, const std::string& counter) const {
    const auto found = samples.find(benchmark);
    if (found == samples.end()) return nullptr;
    const auto value = found->second.find(counter);
    return value == found->second.end() ? nullptr : &value->second;
  }

  // Meant for after RunSpecifiedBenchmarks has returned. Both map levels iterate in name order, so
  // figures are listed alphabetically by benchmark and then by counter.
  void PrintSummary() const {
    std::printf("\nFigures: median of the repetitions [lowest, highest]\n");
    for (const auto& [benchmark, counters] : samples) {
      std::printf("  %s\n", benchmark.c_str());
      for (const auto& [counter, values] : counters) {
        const Spread s = SpreadOf(values);
        std::printf("    %-20s %10.4g [%.4g, %.4g]\n", counter.c_str(), s.median, s.low, s.high);
      }
    }
    std::printf("\nTargets\n");
    for (const Target& target : kTargets) {
      const auto* values = Find(target.benchmark, target.counter);
      if (values == nullptr) {
        std::printf("  %-46s not run\n", target.figure);
        continue;
      }
      const Spread s = SpreadOf(*values);
      // With atLeast the comparison turns around. A worst_speedup median of 1200 against 1000 is
      // met, while a floor_ratio median of 1.07 against 1.05 is MISSED.
      const bool met = target.atLeast ? s.median >= target.limit : s.median <= target.limit;
      std::printf("  %-46s %8.3g [%.3g, %.3g]  target %s %g  %s\n", target.figure, s.median, s.low,
                  s.high, target.atLeast ? ">=" : "<=", target.limit, met ? "met" : "MISSED");
    }
    PrintLinearity();
  }

private:
  // All three item runs must be present, or it prints a single "not run" line and stops. The rise
  // is the per-item cost at 10,000 items over that at 100. For example, 0.5 and 0.4 microseconds
  // give 1.25, which is within 1.5. The 1,000-item figure is only shown.
  void PrintLinearity() const {
    constexpr const char* kFigure = "frame cost per item, 10,000 / 100 items";
    double perItem[std::size(kItemRuns)] = {};
    for (std::size_t i = 0; i < std::size(kItemRuns); ++i) {
      const auto* values = Find(kItemRuns[i], "us_per_item");
      if (values == nullptr) {
        std::printf("  %-46s not run\n", kFigure);
        return;
      }
      perItem[i] = SpreadOf(*values).median;
    }
    const double rise = perItem[2] / perItem[0];
    std::printf("  %-46s %8.3g  target <= %g  %s (microseconds per item at 100, 1,000, "
                "10,000: %.3g, %.3g, %.3g)\n",
                kFigure, rise, kPerItemRise, rise <= kPerItemRise ? "met" : "MISSED", perItem[0],
                perItem[1], perItem[2]);
  }

  // Benchmark name, then counter name, then one value per kept repetition.
  std::map<std::string, std::map<std::string, std::vector<double>>> samples;
};

// rfind with position 0 tests for a prefix. The model follows ": ", hence the + 2. Without such a
// line it reports "(unknown)".
std::string CpuModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "(unknown)";
}

// The first three fields of /proc/loadavg are the 1, 5 and 15 minute averages.
std::string LoadAverage() {
  std::ifstream loadavg("/proc/loadavg");
  std::string one, five, fifteen;
  loadavg >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

void PrintMachine() {
  std::printf("\nMachine: %ld processors, %s\n", sysconf(_SC_NPROCESSORS_ONLN),
              CpuModel().c_str());
  // Asking for the renderer needs a window; a run of the script benchmarks
  // alone needs no display.
  if (std::getenv("DISPLAY") != nullptr) std::printf("Renderer: %s\n", RendererName().c_str());
  // Read after every benchmark has run, so it shows the load the figures were taken under.
  std::printf("Load average at the end: %s\n", LoadAverage().c_str());
}

}  // namespace

// Initialize removes the flags it knows, and any argument left over ends the program with 1 before
// anything runs. The reporter must outlive the runs because it holds the samples. PrintMachine
// comes last, since its renderer query may open the bench window.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  PrintMachine();
  benchmark::Shutdown();
  return 0;
}
