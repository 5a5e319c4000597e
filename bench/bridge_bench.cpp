// The script bridge against its floor: a hand-written run of the same Lua C
// API calls on an interpreter of its own that ran the same world, with
// nothing of the host around them.
// Both run in every iteration, in blocks, so that both see the same load. The
// time column is that of one block of host calls; the counters are per frame
// or per entry, in processor time: the bridge runs on one thread, and its
// processor time leaves out the slices that other programs take.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_scene.h"
#include "script/script_host.h"
#include "script/world_contract.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

constexpr int kBlock = 64;
constexpr int kListEntries = 10000;
constexpr double kFrame = 1.0 / 60.0;


// The contract's globals with empty lists and an empty Update, and one more
// list of kListEntries entries that no frame reads.
std::string WriteBridgeWorld() {
  const std::string count = std::to_string(kListEntries);
  return WriteItemWorld(0, "bigList = { size = " + count + " }\n" + "for i = 1, " + count +
                               " do bigList[i] = { i % 20 + 1, i % 17 + 1 } end\n");
}

// The floor's own interpreter, with the standard libraries and the world run.
lua_State* RawWorld(const std::string& path) {
  lua_State* state = luaL_newstate();
  luaL_openlibs(state);
  if (luaL_dofile(state, path.c_str()) != 0) FailOnScriptError(lua_tostring(state, -1));
  return state;
}

// The per-frame traffic by hand: what CallFunction, GetPositionList,
// GetPosition and GetNumber send to the interpreter, and nothing else.
struct RawFrame {
  Vec2 pairs[4];
  double numbers[4];
};

double RawNumber(lua_State* state, const char* name) {
  lua_pushstring(state, name);
  lua_gettable(state, LUA_GLOBALSINDEX);
  const double value = lua_tonumber(state, -1);
  lua_settop(state, -2);
  return value;
}

Vec2 RawPairOnTop(lua_State* state) {
  Vec2 pair;
  lua_pushnumber(state, 1);
  lua_gettable(state, -2);
  pair.x = static_cast<float>(lua_tonumber(state, -1));
  lua_settop(state, -2);
  lua_pushnumber(state, 2);
  lua_gettable(state, -2);
  pair.z = static_cast<float>(lua_tonumber(state, -1));
  lua_settop(state, -2);
  return pair;
}

// Reads into storage that is already there: the floor allocates nothing.
int RawList(lua_State* state, const char* name, Vec2* entries, int capacity) {
  lua_pushstring(state, name);
  lua_gettable(state, LUA_GLOBALSINDEX);
  lua_pushstring(state, "size");
  lua_gettable(state, -2);
  const int count = static_cast<int>(lua_tonumber(state, -1));
  lua_settop(state, -2);
  for (int i = 1; i <= count && i <= capacity; ++i) {
    lua_pushnumber(state, i);
    lua_gettable(state, -2);
    entries[i - 1] = RawPairOnTop(state);
    lua_settop(state, -2);
  }
  lua_settop(state, -2);
  return count;
}

void RawFrameTraffic(lua_State* state, RawFrame& frame) {
  lua_pushstring(state, kUpdateFunction);
  lua_gettable(state, LUA_GLOBALSINDEX);
  lua_pushnumber(state, kFrame);
  lua_pushnumber(state, 0);
  if (lua_pcall(state, 2, 0, 0) != 0) FailOnScriptError(lua_tostring(state, -1));
  int pair = 0, number = 0;
  for (const WorldGlobal& global : kWorldGlobals) {
    switch (global.shape) {
      case GlobalShape::kList:
        benchmark::DoNotOptimize(RawList(state, global.name, nullptr, 0));
        break;
      case GlobalShape::kPair:
        lua_pushstring(state, global.name);
        lua_gettable(state, LUA_GLOBALSINDEX);
        frame.pairs[pair++] = RawPairOnTop(state);
        lua_settop(state, -2);
        break;
      case GlobalShape::kNumber:
        frame.numbers[number++] = RawNumber(state, global.name);
        break;
    }
  }
  benchmark::DoNotOptimize(frame);
}

struct HostFrame {
  WorldPositions positions;
  Needs needs;
};

void HostFrameTraffic(ScriptHost& host, HostFrame& frame) {
  host.CallFunction(kUpdateFunction, kFrame, 0.0);
  ReadWorldPositions(host, frame.positions);
  frame.needs = ReadNeeds(host);
  benchmark::DoNotOptimize(frame);
}

// One Update call and the twelve reads, as one frame makes them, with an
// empty Update and empty lists: the fixed cost of talking to the script.
void BM_BridgeFrameTraffic(benchmark::State& state) {
  const std::string world = WriteBridgeWorld();
  ScriptHost host(FailOnScriptError, world.c_str());
  lua_State* lua = RawWorld(world);
  RawFrame raw;
  HostFrame hosted;
  Cost floor, traffic;
  for (auto _ : state) {
    floor += CostOf(kBlock, [&] { RawFrameTraffic(lua, raw); });
    const Cost cost = CostOf(kBlock, [&] { HostFrameTraffic(host, hosted); });
    traffic += cost;
    state.SetIterationTime(cost.wall);
  }
  const double frames = static_cast<double>(state.iterations()) * kBlock;
  state.counters["floor_us"] = floor.cpu / frames * 1e6;
  state.counters["traffic_us"] = traffic.cpu / frames * 1e6;
  state.counters["wall_traffic_us"] = traffic.wall / frames * 1e6;
  state.counters["ratio"] = traffic.cpu / floor.cpu;
  lua_close(lua);
}
BENCHMARK(BM_BridgeFrameTraffic)
    ->UseManualTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->Unit(benchmark::kMicrosecond);

// One read of a 10,000-entry list. The host's list keeps its storage from one
// read to the next, as a list reused each frame would.
void BM_BridgeListRead(benchmark::State& state) {
  const std::string world = WriteBridgeWorld();
  ScriptHost host(FailOnScriptError, world.c_str());
  lua_State* lua = RawWorld(world);
  std::vector<Vec2> raw(kListEntries);
  PositionList list;
  constexpr int kReads = 4;
  Cost floor, read;
  for (auto _ : state) {
    floor += CostOf(kReads, [&] {
      benchmark::DoNotOptimize(RawList(lua, "bigList", raw.data(), kListEntries));
      benchmark::ClobberMemory();
    });
    const Cost cost = CostOf(kReads, [&] {
      host.GetPositionList("bigList", list);
      benchmark::ClobberMemory();
    });
    read += cost;
    state.SetIterationTime(cost.wall);
  }
  if (list.size() != kListEntries) state.SkipWithError("the list came back short");
  const double entries = static_cast<double>(state.iterations()) * kReads * kListEntries;
  state.counters["floor_ns_per_entry"] = floor.cpu / entries * 1e9;
  state.counters["ns_per_entry"] = read.cpu / entries * 1e9;
  state.counters["ratio"] = read.cpu / floor.cpu;
  lua_close(lua);
}
BENCHMARK(BM_BridgeListRead)
    ->UseManualTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
