// The world runner against its floor: tendwell-sim's own frame loop (the
// trace, and the summary) on a world with an empty Update, and a hand-written
// loop of the same Lua C API calls on an interpreter of its own that ran the
// same world: the Update call and a look at done, then on the frames that
// read everything the twelve reads in a protected call, each list and pair
// looked at for being a table; on the others the needs and the player's
// position alone, raw, as nothing of the world's can run there. The summary's
// floor adds the frames up as the summary does. The trace's floor also writes the trace's rows, the same
// text with the state's name looked up the same way, each flushed: the rows
// are what the trace is for, so the floor pays for them too. Whatever the
// runner adds to the calls and the rows (placements due, its checks'
// bookkeeping, the reads' lists) is the difference. Both run in every
// iteration, in blocks, so that both see the same load; the counters are per
// frame, in processor time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench_scene.h"
#include "script/script_host.h"
#include "script/world_contract.h"
#include "sim/result_stream.h"
#include "sim/run_summary.h"
#include "sim/script_calls.h"
#include "sim/world_run.h"
#include "sim/world_traceback.h"
#include "script/world_setup.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr int kBlockFrames = 600;  // one run of the runner: 10 simulated seconds

lua_State* RawWorld(const std::string& path) {
  lua_State* state = luaL_newstate();
  luaL_openlibs(state);
  if (luaL_dofile(state, path.c_str()) != 0) FailOnScriptError(lua_tostring(state, -1));
  return state;
}

// What one frame's reads by hand take from the world, for its trace row.
struct RawRead {
  bool entries = false;  // whether the frame reads everything, or the needs and player alone
  Needs needs;
  Vec2 player;
  std::size_t sizes[4] = {};  // the lists', in the order they are read
};

// One frame's reads by hand, in a protected call as the runner makes them:
// with empty lists, each list's size and no entry, each pair's two elements
// and each number, with the type of each list and pair looked at first.
int RawReads(lua_State* state) {
  RawRead& read = *static_cast<RawRead*>(lua_touserdata(state, 1));
  lua_pop(state, 1);
  int list = 0;
  for (const WorldGlobal& global : kWorldGlobals) {
    lua_pushstring(state, global.name);
    lua_gettable(state, LUA_GLOBALSINDEX);
    if (global.shape != GlobalShape::kNumber) benchmark::DoNotOptimize(lua_istable(state, -1));
    switch (global.shape) {
      case GlobalShape::kList:
        lua_pushstring(state, "size");
        lua_gettable(state, -2);
        read.sizes[list++] = static_cast<std::size_t>(lua_tonumber(state, -1));
        lua_settop(state, -2);
        break;
      case GlobalShape::kPair:
        for (int k = 1; k <= 2; ++k) {
          lua_pushnumber(state, k);
          lua_gettable(state, -2);
          const float value = static_cast<float>(lua_tonumber(state, -1));
          if (global.pair == &WorldPositions::player) (k == 1 ? read.player.x : read.player.z) = value;
          benchmark::DoNotOptimize(value);
          lua_settop(state, -2);
        }
        break;
      case GlobalShape::kNumber:
        read.needs.*global.number = lua_tonumber(state, -1);
        break;
    }
    lua_settop(state, -2);
  }
  return 0;
}

// The names a frame's calls by hand look up, interned once in the registry
// as the runner keeps its own: a name pushed afresh every frame would cost
// the floor more than the runner.
struct HandNames {
  int update = LUA_NOREF;
  int done = LUA_NOREF;
  int player = LUA_NOREF;
  std::vector<std::pair<int, double Needs::*>> needs;
};

HandNames InternNames(lua_State* state) {
  const auto intern = [state](const char* name) {
    lua_pushstring(state, name);
    return luaL_ref(state, LUA_REGISTRYINDEX);
  };
  HandNames names;
  names.update = intern(kUpdateFunction);
  names.done = intern("done");
  for (const WorldGlobal& global : kWorldGlobals) {
    if (global.shape == GlobalShape::kNumber) names.needs.emplace_back(intern(global.name), global.number);
    if (global.shape == GlobalShape::kPair && global.pair == &WorldPositions::player) names.player = intern(global.name);
  }
  return names;
}

// done, the needs and the player's position by hand, raw: _G and playerPos
// have no metatable, which is looked at first.
void RawNeedsAndPlayer(lua_State* state, const HandNames& names, RawRead& read) {
  benchmark::DoNotOptimize(lua_getmetatable(state, LUA_GLOBALSINDEX));
  lua_rawgeti(state, LUA_REGISTRYINDEX, names.done);
  lua_rawget(state, LUA_GLOBALSINDEX);
  benchmark::DoNotOptimize(lua_toboolean(state, -1));
  lua_settop(state, 0);
  for (const auto& [name, number] : names.needs) {
    lua_rawgeti(state, LUA_REGISTRYINDEX, name);
    lua_rawget(state, LUA_GLOBALSINDEX);
    read.needs.*number = lua_tonumber(state, -1);
    lua_settop(state, 0);
  }
  lua_rawgeti(state, LUA_REGISTRYINDEX, names.player);
  lua_rawget(state, LUA_GLOBALSINDEX);
  benchmark::DoNotOptimize(lua_istable(state, -1) && lua_getmetatable(state, -1) == 0);
  lua_rawgeti(state, -1, 1);
  lua_rawgeti(state, -2, 2);
  read.player = Vec2{static_cast<float>(lua_tonumber(state, -2)), static_cast<float>(lua_tonumber(state, -1))};
  lua_settop(state, 0);
}

// One frame's calls by hand: Update, then the reads, with the look at done,
// which ends a run.
void RawFrame(lua_State* state, const HandNames& names, RawRead& read) {
  lua_rawgeti(state, LUA_REGISTRYINDEX, names.update);
  lua_gettable(state, LUA_GLOBALSINDEX);
  lua_pushnumber(state, kFrame);
  lua_pushnumber(state, 0);
  if (lua_pcall(state, 2, 0, 0) != 0) FailOnScriptError(lua_tostring(state, -1));
  if (!read.entries) {
    RawNeedsAndPlayer(state, names, read);
    return;
  }
  lua_rawgeti(state, LUA_REGISTRYINDEX, names.done);
  lua_rawget(state, LUA_GLOBALSINDEX);
  benchmark::DoNotOptimize(lua_toboolean(state, -1));
  lua_settop(state, 0);
  if (lua_cpcall(state, RawReads, &read) != 0) FailOnScriptError(lua_tostring(state, -1));
}

// A trace row by hand, as the runner writes it: the numbers to four
// decimals, the state's name from stateNames, flushed.
void RawRow(lua_State* state, const RawRead& read, double time, std::FILE* out) {
  lua_pushstring(state, "stateNames");
  lua_rawget(state, LUA_GLOBALSINDEX);
  const char* name = "";
  if (lua_istable(state, -1)) {
    lua_pushnumber(state, read.needs.playerState);
    lua_rawget(state, -2);
    if (lua_type(state, -1) == LUA_TSTRING) name = lua_tostring(state, -1);
  }
  std::fprintf(out, "%.4f,%.4f,%.4f,%.4f,%g,%.4f,%.4f,%zu,%zu,%zu,%zu,%s\n", time, read.needs.hunger,
               read.needs.thirst, read.needs.tired, read.needs.playerState, read.player.x, read.player.z,
               read.sizes[0], read.sizes[1], read.sizes[2], read.sizes[3], name);
  lua_settop(state, 0);
  std::fflush(out);
}

// The floor writes the trace's rows in the trace's mode, and adds up the
// frames as the summary does in the summary's.
template <typename RunBlock>
void RunnerAgainstFloor(benchmark::State& state, SimMode mode, RunBlock&& runBlock) {
  const bool rows = mode == SimMode::kTrace;
  const std::string world = WriteItemWorld(0);
  ScriptCalls calls;
  ScriptHost host(calls.Box(world), world.c_str());
  lua_State* lua = RawWorld(world);
  const HandNames names = InternNames(lua);
  SimOptions options;
  options.mode = mode;
  options.seconds = kBlockFrames * kFrame;
  options.dt = kFrame;
  std::FILE* sink = std::fopen("/dev/null", "w");
  ResultStream out(sink);
  Cost floor, runner;
  for (auto _ : state) {
    floor += CostOf(1, [&] {
      if (rows) {
        std::fputs(kTraceHeader, sink);
        std::fflush(sink);
      }
      RunSummary summary(options.goals);
      RowClock clock(options, kBlockFrames);
      for (int frame = 1; frame <= kBlockFrames; ++frame) {
        const bool rowFrame = clock.Next(frame);
        RawRead read;
        read.entries = EntriesFrame(options, frame, kBlockFrames, rowFrame);
        RawFrame(lua, names, read);
        if (rows && rowFrame) RawRow(lua, read, frame * kFrame, sink);
        if (!rows) summary.Add(kFrame, read.needs, read.player);
      }
      if (!rows) summary.PrintCsv(sink);
    });
    const Cost cost = CostOf(1, [&] {
      if (auto failure = runBlock(host, calls, options, out)) state.SkipWithError(failure->c_str());
    });
    runner += cost;
    state.SetIterationTime(cost.wall);
  }
  const double frames = static_cast<double>(state.iterations()) * kBlockFrames;
  state.counters["floor_us"] = floor.cpu / frames * 1e6;
  state.counters["runner_us"] = runner.cpu / frames * 1e6;
  state.counters["ratio"] = runner.cpu / floor.cpu;
  std::fclose(sink);
  lua_close(lua);
}

// The trace as tendwell-sim prints it by default: a row every 30 frames,
// each flushed.
void BM_RunnerTraceFrame(benchmark::State& state) {
  RunnerAgainstFloor(state, SimMode::kTrace, [](ScriptHost& host, ScriptCalls& calls, SimOptions& options, ResultStream& out) {
    return RunTrace(host, calls, options, out);
  });
}
BENCHMARK(BM_RunnerTraceFrame)->UseManualTime()->MinTime(1.0)->Repetitions(5)->Unit(benchmark::kMillisecond);

// The summary, which looks at every frame.
void BM_RunnerSummaryFrame(benchmark::State& state) {
  RunnerAgainstFloor(state, SimMode::kSummaryCsv, [](ScriptHost& host, ScriptCalls& calls, SimOptions& options, ResultStream& out) {
    return RunSummaryOnly(host, calls, options, out);
  });
}
BENCHMARK(BM_RunnerSummaryFrame)->UseManualTime()->MinTime(1.0)->Repetitions(5)->Unit(benchmark::kMillisecond);

// The runner's cost over a world's own Updates, for every worlds/*.lua and
// the default world: the runner's summary of a simulated hour at 60 frames a
// second, against the same world in a bare interpreter whose only work is a
// Lua loop calling its Update as often (no reads, no checks, no budget).
// Both load the world once and take turns, a simulated minute each, so that
// both see the same machine: its speed drifts from one second to the next.
// The counter is each world's ratio of processor times, and the worst's
// (target in bench_report.cpp).
constexpr int kMinuteFrames = 3600;
constexpr int kMinutes = 60;

void BM_RunnerOverWorldUpdates(benchmark::State& state) {
  double worst = 0.0;
  std::string worstWorld;
  for (auto _ : state) {
    for (const std::string& name : ExampleWorlds()) {
      const std::string world = TENDWELL_SOURCE_DIR "/" + name;
      lua_State* lua = RawWorld(world);
      const std::string loop = "for frame = 1, " + std::to_string(kMinuteFrames) + " do Update(1 / 60, 0) end";
      ScriptCalls calls;
      const auto prepare = [&](lua_State* host) {
        calls.state = host;
        if (auto failure = RunWorldPrelude(host, world)) FailOnScriptError(failure->c_str());
      };
      ScriptHost host(calls.Box(world), world.c_str(), prepare, KeepWorldFrames, calls.Frames());
      SimOptions options;
      options.script = world;
      options.mode = SimMode::kSummaryCsv;
      options.seconds = kMinuteFrames * kFrame;
      options.dt = kFrame;
      std::FILE* sink = std::fopen("/dev/null", "w");
      ResultStream out(sink);
      Cost floor, runner;
      for (int minute = 0; minute < kMinutes; ++minute) {
        floor += CostOf(1, [&] {
          if (luaL_dostring(lua, loop.c_str()) != 0) FailOnScriptError(lua_tostring(lua, -1));
        });
        runner += CostOf(1, [&] {
          if (auto failure = RunSummaryOnly(host, calls, options, out)) state.SkipWithError(failure->c_str());
        });
      }
      std::fclose(sink);
      lua_close(lua);
      const double ratio = runner.cpu / std::max(floor.cpu, 1e-9);
      state.counters[std::filesystem::path(world).stem().string()] = ratio;
      if (ratio > worst) {
        worst = ratio;
        worstWorld = std::filesystem::path(world).filename().string();
      }
    }
  }
  state.counters["worst_ratio"] = worst;
  state.SetLabel("worst: " + worstWorld);
}
BENCHMARK(BM_RunnerOverWorldUpdates)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);

}  // namespace
