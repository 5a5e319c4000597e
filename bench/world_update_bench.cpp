// What one frame of the default world costs, on average and at worst: with
// the floor full (every cell that is not a fixture holds a wall or an item),
// with the world changed every frame so that the agent searches or decides
// afresh, and in a maze whose bed is a long walk away.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "bench_scene.h"
#include "script/script_host.h"
#include "script/world_contract.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;
// One simulated minute per run: the agent uses up items as it lives, and
// longer runs would measure an emptier floor.
constexpr std::size_t kMinute = 3600;

bool IsFixture(int x, int z) { return (x == 3 && z == 3) || (x == 18 && z == 3) || (x == 18 && z == 18); }

// Walls in every fourth column with a gap every fifth row, so the agent can
// still get about; items of the three kinds in turn everywhere else. Returns
// the placement call of the item in the far corner (1, 20).
std::string FillFloor(ScriptHost& host) {
  constexpr const char* kItems[] = {kAddFood, kAddWater, kAddCaffeine};
  int item = 0;
  std::string corner;
  for (int z = 1; z <= 20; ++z) {
    for (int x = 1; x <= 20; ++x) {
      if (IsFixture(x, z)) continue;
      const bool wall = x % 4 == 0 && z % 5 != 0;
      const char* call = wall ? kAddWall : kItems[item++ % 3];
      host.CallFunction(call, x + 0.5, z + 0.5);
      if (x == 1 && z == 20) corner = call;
    }
  }
  return corner;
}

// The far-bed maze of docs/default-world.md: wall rows one corridor apart.
void BuildMaze(ScriptHost& host) {
  struct Row {
    int z, fromX, toX;
  };
  constexpr Row kRows[] = {{9, 2, 20}, {11, 1, 19}, {13, 2, 20}, {15, 1, 19}, {17, 2, 20}};
  for (const Row& row : kRows) {
    for (int x = row.fromX; x <= row.toX; ++x) host.CallFunction(kAddWall, x + 0.5, row.z + 0.5);
  }
}

void CountOccupiedCells(benchmark::State& state, ScriptHost& host) {
  WorldPositions positions;
  ReadWorldPositions(host, positions);
  state.counters["cells"] = static_cast<double>(positions.food.size() + positions.water.size() +
                                                positions.caffeine.size() + positions.walls.size());
}

// This thread's processor time in microseconds: unlike the wall clock it
// stops while another process has the core.
double ThreadMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// A scenario replays exactly: the same script, placements and frame time, and
// a garbage collector paced by the bytes allocated, so every replay does the
// same work in the same frames. What differs between replays is the machine:
// preemption, caches another process evicted, a busy sibling core. The least
// time any replay took for a frame is that frame's own cost.
constexpr int kReplays = 5;

// The world script wrapped so that each Update leaves behind what it did:
// path searches made (calls of the script's Fill), plans judged (Judge), and
// the heap in kilobytes before and after, which falls when the collector
// sweeps. The functions are found through upvalues, and through tables of
// functions held in upvalues (the world calls its decisions through one).
// Unknown names simply count nothing.
constexpr const char* kWatchScript = R"lua(
local watched = { Fill = 0, Judge = 0 }
local seen = {}
local Wrap
local function WrapTable(t)
  if seen[t] then return end
  seen[t] = true
  for _, value in pairs(t) do
    if type(value) == "function" then Wrap(value) end
  end
end
function Wrap(fn)
  if seen[fn] then return end
  seen[fn] = true
  for i = 1, math.huge do
    local name, value = debug.getupvalue(fn, i)
    if not name then break end
    if type(value) == "function" and watched[name] and not seen[value] then
      local inner = value
      local counted = function(...) watched[name] = watched[name] + 1; return inner(...) end
      seen[counted] = true
      debug.setupvalue(fn, i, counted)
      Wrap(inner)
    elseif type(value) == "function" then
      Wrap(value)
    elseif type(value) == "table" then
      WrapTable(value)
    end
  end
end
for _, name in ipairs({ "Update", "AddFood", "AddWater", "AddCaffeine", "AddWall" }) do Wrap(_G[name]) end
local update = Update
benchSearches, benchPlans, benchHeapBefore, benchHeapAfter = 0, 0, 0, 0
function Update(dt, unused)
  watched.Fill, watched.Judge = 0, 0
  benchHeapBefore = collectgarbage("count")
  update(dt, unused)
  benchHeapAfter = collectgarbage("count")
  benchSearches, benchPlans = watched.Fill, watched.Judge
end
)lua";

// The default world under the watch above, in a file of its own.
class WatchedWorld {
public:
  WatchedWorld() {
    char name[] = "/tmp/tendwell-watch-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) {
      std::perror("bench: mkstemp");
      std::exit(1);
    }
    path = name;
    const std::string text = "dofile(\"" + DefaultWorldPath() + "\")\n" + kWatchScript;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!written) {
      std::fprintf(stderr, "bench: cannot write %s\n", path.c_str());
      std::exit(1);
    }
  }
  ~WatchedWorld() { std::remove(path.c_str()); }
  WatchedWorld(const WatchedWorld&) = delete;
  WatchedWorld& operator=(const WatchedWorld&) = delete;

  const char* Path() const { return path.c_str(); }

private:
  std::string path;
};

// What frame `worst` of a scenario did, from one more replay under the watch.
template <typename Setup, typename Before>
std::string DescribeFrame(std::size_t worst, Setup setup, Before before) {
  const WatchedWorld world;
  ScriptHost host(FailOnScriptError, world.Path());
  setup(host);
  for (std::size_t frame = 0; frame <= worst; ++frame) {
    before(host);
    host.CallFunction(kUpdateFunction, kFrame, 0.0);
  }
  char text[160];
  std::snprintf(text, sizeof text, "worst: frame %zu, %.0f searches, %.0f plans judged, heap %.0f -> %.0f KB",
                worst, host.GetNumber("benchSearches"), host.GetNumber("benchPlans"),
                host.GetNumber("benchHeapBefore"), host.GetNumber("benchHeapAfter"));
  return text;
}

// Replays a scenario of `frames` Updates kReplays times, each in a fresh host
// made by `setup`, and times every Update on its own; `before` runs ahead of
// each, outside the timing. Reports, over the frames' least times, the mean,
// the 99.9th percentile and the worst, in microseconds of processor time, and
// labels the run with the worst frame and what it did. Google Benchmark's own
// time is the mean over every replay, the machine's noise included.
template <typename Setup, typename Before>
void TimeFrames(benchmark::State& state, std::size_t frames, Setup setup, Before before) {
  std::vector<double> least(frames, std::numeric_limits<double>::infinity());
  std::unique_ptr<ScriptHost> host;
  std::size_t frame = frames;
  for (auto _ : state) {
    if (frame == frames) {
      state.PauseTiming();
      host.reset();
      host = std::make_unique<ScriptHost>(FailOnScriptError, DefaultWorldPath().c_str());
      setup(*host);
      frame = 0;
      state.ResumeTiming();
    }
    before(*host);
    const double start = ThreadMicroseconds();
    host->CallFunction(kUpdateFunction, kFrame, 0.0);
    least[frame] = std::min(least[frame], ThreadMicroseconds() - start);
    ++frame;
  }
  const auto worst = std::max_element(least.begin(), least.end());
  std::vector<double> sorted = least;
  std::sort(sorted.begin(), sorted.end());
  state.counters["mean_us"] = std::accumulate(least.begin(), least.end(), 0.0) / static_cast<double>(frames);
  state.counters["p999_us"] = sorted[frames * 999 / 1000];
  state.counters["worst_us"] = *worst;
  state.SetLabel(DescribeFrame(static_cast<std::size_t>(worst - least.begin()), setup, before));
}

void Nothing(ScriptHost&) {}

// The agent lives on: it walks, eats and drinks through the run, so this is
// the cost of ordinary frames, searching as it goes.
void BM_WorldUpdateFullFloor(benchmark::State& state) {
  TimeFrames(state, kMinute, [](ScriptHost& host) { FillFloor(host); }, Nothing);
}
BENCHMARK(BM_WorldUpdateFullFloor)->Iterations(kReplays * kMinute)->Repetitions(3)->Unit(benchmark::kMicrosecond);

// The same with the twelve reads the viewer makes after each Update.
void BM_WorldFrameWithReadsFullFloor(benchmark::State& state) {
  ScriptHost host(FailOnScriptError, DefaultWorldPath().c_str());
  FillFloor(host);
  WorldPositions positions;
  for (auto _ : state) {
    host.CallFunction(kUpdateFunction, kFrame, 0.0);
    ReadWorldPositions(host, positions);
    benchmark::DoNotOptimize(positions);
    benchmark::DoNotOptimize(ReadNeeds(host));
  }
  CountOccupiedCells(state, host);
}
BENCHMARK(BM_WorldFrameWithReadsFullFloor)->Iterations(kMinute)->Repetitions(5)->Unit(benchmark::kMicrosecond);

// A wall toggled every frame: every frame searches the floor afresh.
void BM_WorldUpdateAfterWallChangeFullFloor(benchmark::State& state) {
  TimeFrames(state, kMinute, [](ScriptHost& host) { FillFloor(host); },
             [](ScriptHost& host) { host.CallFunction(kAddWall, 20.5, 1.5); });
}
BENCHMARK(BM_WorldUpdateAfterWallChangeFullFloor)
    ->Iterations(kReplays * kMinute)
    ->Repetitions(3)
    ->Unit(benchmark::kMicrosecond);

// An item toggled far off every frame: every frame weighs every plan again.
void BM_WorldUpdateAfterItemChangeFullFloor(benchmark::State& state) {
  std::string corner;
  TimeFrames(state, kMinute, [&](ScriptHost& host) { corner = FillFloor(host); },
             [&](ScriptHost& host) { host.CallFunction(corner.c_str(), 1.5, 20.5); });
}
BENCHMARK(BM_WorldUpdateAfterItemChangeFullFloor)
    ->Iterations(kReplays * kMinute)
    ->Repetitions(3)
    ->Unit(benchmark::kMicrosecond);

// Ten simulated minutes in the far-bed maze, long walks and deadlines included.
void BM_WorldUpdateMaze(benchmark::State& state) { TimeFrames(state, 10 * kMinute, BuildMaze, Nothing); }
BENCHMARK(BM_WorldUpdateMaze)->Iterations(kReplays * 10 * kMinute)->Repetitions(3)->Unit(benchmark::kMicrosecond);

void BM_WorldUpdateEmptyFloor(benchmark::State& state) {
  ScriptHost host(FailOnScriptError, DefaultWorldPath().c_str());
  for (auto _ : state) host.CallFunction(kUpdateFunction, kFrame, 0.0);
}
BENCHMARK(BM_WorldUpdateEmptyFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
