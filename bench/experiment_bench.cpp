// An experiment of 16 runs of foraging.lua (6000 simulated seconds, about a
// second of processor time each) through tools/experiment.sh, beside the
// same 16 runs of tendwell-sim started one after the other by hand. Each
// round runs both, in alternating order, so that both see the same load.
//   wall_share   the experiment's wall time / the runs' one at a time
//                (1.8 times faster is a share of 0.556)
//   ceiling_share  the least wall_share the two cores allow at the speeds
//                they ran at: the runs one at a time on each core alone
//                (W0, W1), both cores working would take W0 W1 / (W0 + W1).
//                The cores of a shared virtual machine need not be equally
//                fast, nor stay so from one minute to the next.
//   cpu_ratio    the experiment's processor time, everything it started
//                included, / the runs' own: on a shared machine a run's own
//                processor time varies by more than the machinery costs, so
//   machinery_share  measures the machinery alone: the same experiment with
//                a stand-in runner that sleeps as long as a run takes and
//                prints a run's summary (planner, GNU parallel, shells,
//                tables, plots, and the stand-in's own start), over the runs'
//                own processor time. Both are measured on the same core, one
//                just after the other, so that both see that core's speed;
//                the figure is the higher of the two cores' medians. The
//                stand-in is a small static program: a shell script with
//                sleep and cat would add three programs a run that a real run
//                does not start.
//   tables_cpu_s the tables' and plots' part of it
// Medians of the rounds. The experiment runs as a user's command does on a
// terminal: its standard error is a terminal of its own (80 x 24), so that
// its progress bar and time left are drawn and paid for. That terminal
// starts a session, as a user's does; the runs one at a time share the
// benchmark's, so each side has one session's part of a busy machine.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 3;
constexpr int kRuns = 16;
#define RUN_SECONDS "6000"
constexpr const char* kExperiment = R"(return {
  world = ')" TENDWELL_SOURCE_DIR R"(/worlds/foraging.lua',
  parameters = { { 'SPAWN_SECONDS', 10, 20 }, { 'WALK_SPEED', 1.5, 2.5 } },
  repeats = 4,
  seconds = )" RUN_SECONDS R"(,
}
)";

struct Cost {
  double wall = 0.0;
  double cpu = 0.0;  // user and system, of the program and all it waited for
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; }

// Runs argv to its end in folder (empty: here), its standard error on a
// terminal of its own when terminal, it and all it starts on one core when
// core is not -1; exits the benchmark on a failure.
Cost RunIn(const fs::path& folder, const std::vector<std::string>& arguments, bool terminal = false,
           int core = -1) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int master = -1;
  const char* slave = nullptr;
  if (terminal) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    const winsize size{24, 80, 0, 0};
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || !(slave = ptsname(master)) ||
        ioctl(master, TIOCSWINSZ, &size) != 0) {
      std::fprintf(stderr, "experiment benchmark: no terminal for %s\n", arguments[0].c_str());
      std::exit(1);
    }
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen("/dev/null", "w", stdout)) _exit(126);
    if (terminal) {
      // A session of its own, whose controlling terminal the new one is.
      const int tty = setsid() < 0 ? -1 : open(slave, O_RDWR);
      if (tty < 0 || dup2(tty, 2) < 0) _exit(126);
      close(tty);
      close(master);
    }
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
    if (core >= 0) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(core, &one);
      if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(126);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  // What the terminal shows is read and dropped, until its last user is gone.
  std::thread screen;
  if (terminal) {
    screen = std::thread([master] {
      char sink[4096];
      while (read(master, sink, sizeof sink) > 0) {
      }
    });
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (terminal) {
    screen.join();
    close(master);
  }
  Cost cost;
  cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cost.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "experiment benchmark: %s failed\n", arguments[0].c_str());
    std::exit(1);
  }
  return cost;
}

Cost RunOnTerminal(const std::vector<std::string>& arguments, int core = -1) {
  return RunIn({}, arguments, true, core);
}

// The same runs as the experiment's plan, one after the other, on core
// (-1: wherever the system puts them).
Cost OneAtATime(int core = -1) {
  Cost total;
  for (const char* spawn : {"10", "20"}) {
    for (const char* speed : {"1.5", "2.5"}) {
      for (const char* seed : {"1", "2", "3", "4"}) {
        const Cost c = RunIn({},
                             {SIM_PROGRAM, "--script", TENDWELL_SOURCE_DIR "/worlds/foraging.lua", "--summary-csv",
                              "--seconds", RUN_SECONDS, "--set", std::string("SPAWN_SECONDS=") + spawn, "--set",
                              std::string("WALK_SPEED=") + speed, "--seed", seed},
                             false, core);
        total.wall += c.wall;
        total.cpu += c.cpu;
      }
    }
  }
  return total;
}

// A path as one word for /bin/sh.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

void BM_Experiment(benchmark::State& state) {
  const fs::path folder = fs::temp_directory_path() / ("tendwell-exp-bench-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path file = folder / "bench.lua";
  std::ofstream(file) << kExperiment;
  const std::string build = fs::path(SIM_PROGRAM).parent_path().string();
  setenv("BUILD", build.c_str(), 1);
  const std::vector<std::string> experiment{"/bin/sh", TENDWELL_SOURCE_DIR "/tools/experiment.sh", "-f", "-o",
                                            (folder / "out").string(), file.string()};
  const fs::path standIn = folder / "stand-in";
  fs::create_directories(standIn);
  fs::create_symlink(STAND_IN_PROGRAM, standIn / "tendwell-sim");
  for (auto _ : state) {
    std::vector<double> shares, ceilings, ratios, runWall, runCpu, experimentWall, tables, standInCpu;
    std::vector<double> machinery[2];
    for (int round = 0; round < kRounds; ++round) {
      Cost alone, together;
      if (round % 2 == 0) {
        alone = OneAtATime();
        together = RunOnTerminal(experiment);
      } else {
        together = RunOnTerminal(experiment);
        alone = OneAtATime();
      }
      shares.push_back(together.wall / alone.wall);
      ratios.push_back(together.cpu / alone.cpu);
      runWall.push_back(alone.wall);
      runCpu.push_back(alone.cpu / kRuns);
      experimentWall.push_back(together.wall);
      tables.push_back(RunIn(folder / "out", {"/bin/sh", TENDWELL_SOURCE_DIR "/tools/experiment/results.sh",
                                              TENDWELL_SOURCE_DIR "/tools/experiment", SIM_PROGRAM,
                                              TENDWELL_SOURCE_DIR "/worlds/foraging.lua"})
                           .cpu);
      // The stand-in runner: a real run's summary after a run's wall time on
      // the same core.
      RunIn(folder, {"/bin/sh", "-c",
                     "'" SIM_PROGRAM "' --script '" TENDWELL_SOURCE_DIR "/worlds/foraging.lua' --summary-csv "
                     "--seconds " RUN_SECONDS " --set SPAWN_SECONDS=10 --set WALK_SPEED=1.5 --seed 1 >" +
                         ShellQuoted((standIn / "summary.csv").string())});
      setenv("TENDWELL_STAND_IN_SUMMARY", (standIn / "summary.csv").c_str(), 1);
      double coreWall[2];
      for (int k = 0; k < 2; ++k) {
        const int core = (round + k) % 2;
        const Cost runs = OneAtATime(core);
        coreWall[core] = runs.wall;
        setenv("TENDWELL_STAND_IN_SECONDS", std::to_string(runs.wall / kRuns).c_str(), 1);
        setenv("BUILD", standIn.c_str(), 1);
        const Cost machine = RunOnTerminal(experiment, core);
        setenv("BUILD", build.c_str(), 1);
        machinery[core].push_back(machine.cpu / runs.cpu);
        standInCpu.push_back(machine.cpu);
      }
      ceilings.push_back(coreWall[0] * coreWall[1] / (coreWall[0] + coreWall[1]) / alone.wall);
    }
    state.SetIterationTime(Median(experimentWall));
    state.counters["wall_share"] = Median(shares);
    state.counters["speedup"] = 1.0 / Median(shares);
    state.counters["ceiling_share"] = Median(ceilings);
    state.counters["cpu_ratio"] = Median(ratios);
    state.counters["alone_s"] = Median(runWall);
    state.counters["experiment_s"] = Median(experimentWall);
    state.counters["run_cpu_s"] = Median(runCpu);
    state.counters["tables_cpu_s"] = Median(tables);
    state.counters["machinery_cpu_s"] = Median(standInCpu);
    state.counters["machinery_share"] = std::max(Median(machinery[0]), Median(machinery[1]));
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_Experiment)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// The machinery alone on a large experiment: 10,000 runs of the stand-in
// runner, which prints a run's summary and spends nothing else, planned,
// run on every core and merged into the tables. Its processor time, all it
// started included, over that of 10,000 runs of a second each:
//   machinery_share  the share a 10,000-run experiment of one-second runs
//                    pays for its machinery
//   files_per_batch  the files the experiment's folder holds, over its
//                    batches of runs
void BM_ExperimentTenThousandRuns(benchmark::State& state) {
  constexpr int kManyRuns = 10000;
  const fs::path folder = fs::temp_directory_path() / ("tendwell-exp-10k-" + std::to_string(getpid()));
  fs::create_directories(folder / "stand-in");
  fs::create_symlink(STAND_IN_PROGRAM, folder / "stand-in" / "tendwell-sim");
  std::ofstream(folder / "10k.lua") << "return { world = '" TENDWELL_SOURCE_DIR "/worlds/foraging.lua',\n"
                                       "  parameters = { { 'SPAWN_SECONDS', from = 1, to = 100, step = 1 } },\n"
                                       "  repeats = 100, seconds = 1, plot = {} }\n";
  const Cost sample = RunIn(folder, {"/bin/sh", "-c",
                                     "'" SIM_PROGRAM "' --script '" TENDWELL_SOURCE_DIR
                                     "/worlds/foraging.lua' --seconds 1 --summary-csv >summary.csv"});
  (void)sample;
  setenv("TENDWELL_STAND_IN_SUMMARY", (folder / "summary.csv").c_str(), 1);
  setenv("TENDWELL_STAND_IN_SECONDS", "0", 1);
  setenv("BUILD", (folder / "stand-in").c_str(), 1);
  for (auto _ : state) {
    const Cost machine = RunIn(folder, {"/bin/sh", TENDWELL_SOURCE_DIR "/tools/experiment.sh", "-f", "-o", "out",
                                        "10k.lua"});
    state.SetIterationTime(machine.wall);
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder / "out")) files += entry.is_regular_file();
    std::size_t batches = 0;
    for (const auto& entry : fs::directory_iterator(folder / "out" / "stage" / "jobs")) batches += entry.is_regular_file();
    state.counters["machinery_cpu_s"] = machine.cpu;
    state.counters["machinery_share"] = machine.cpu / kManyRuns;
    state.counters["files_per_batch"] = static_cast<double>(files) / static_cast<double>(std::max<std::size_t>(batches, 1));
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_ExperimentTenThousandRuns)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
