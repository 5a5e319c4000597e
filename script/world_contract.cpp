#include "script/world_contract.h"

#include <algorithm>

#include "script/raw_state.h"
#include "script/script_host.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

// The world view's fields in the order of the lists and pairs of kWorldGlobals.
constexpr PositionList WorldPositions::*kListFields[] = {
    &WorldPositions::food, &WorldPositions::water, &WorldPositions::caffeine,
    &WorldPositions::walls};
constexpr Vec2 WorldPositions::*kPairFields[] = {
    &WorldPositions::fridge, &WorldPositions::player, &WorldPositions::sink,
    &WorldPositions::bed};
constexpr double Needs::*kNeedFields[] = {&Needs::hunger, &Needs::thirst, &Needs::tired,
                                          &Needs::playerState};

// More entries than any list can hold in memory: the check stops counting
// there instead of looping for ever on a huge size.
constexpr lua_Number kMaxCheckedEntries = 1e8;

// Pushes the global name; the caller pops it.
void PushGlobal(lua_State* state, const char* name) {
  lua_pushstring(state, name);
  lua_gettable(state, LUA_GLOBALSINDEX);            /* name -> value */
}

std::optional<std::string> PairBreach(lua_State* state, const char* name) {
  PushGlobal(state, name);
  std::optional<std::string> breach;
  if (!lua_istable(state, -1)) {
    breach = std::string(name) + " is " + luaL_typename(state, -1) + ", not a pair table";
  }
  lua_pop(state, 1);                                /* drop the pair */
  return breach;
}

std::optional<std::string> ListBreach(lua_State* state, const char* name) {
  PushGlobal(state, name);
  if (!lua_istable(state, -1)) {
    std::string breach = std::string(name) + " is " + luaL_typename(state, -1) + ", not a list table";
    lua_pop(state, 1);                              /* drop the list */
    return breach;
  }
  lua_pushstring(state, "size");
  lua_gettable(state, -2);                          /* "size" -> list.size */
  const lua_Number size = std::min(lua_tonumber(state, -1), kMaxCheckedEntries);
  lua_pop(state, 1);                                /* drop the size */
  const long count = size >= 1.0 ? static_cast<long>(size) : 0;
  for (long i = 1; i <= count; ++i) {
    lua_pushnumber(state, static_cast<lua_Number>(i));
    lua_gettable(state, -2);                        /* i -> entry */
    const bool isTable = lua_istable(state, -1);
    lua_pop(state, 1);                              /* drop the entry */
    if (!isTable) {
      lua_pop(state, 1);                            /* drop the list */
      return std::string(name) + "[" + std::to_string(i) + "] is not a pair table (size is " +
             std::to_string(count) + ")";
    }
  }
  lua_pop(state, 1);                                /* drop the list */
  return std::nullopt;
}

}  // namespace

void ReadWorldPositions(ScriptHost& script, WorldPositions& positions) {
  std::size_t list = 0, pair = 0;
  for (const WorldGlobal& global : kWorldGlobals) {
    if (global.shape == GlobalShape::kList) {
      script.GetPositionList(global.name, positions.*kListFields[list++]);
    } else if (global.shape == GlobalShape::kPair) {
      positions.*kPairFields[pair++] = script.GetPosition(global.name);
    }
  }
}

Needs ReadNeeds(ScriptHost& script) {
  Needs needs;
  std::size_t need = 0;
  for (const WorldGlobal& global : kWorldGlobals) {
    if (global.shape == GlobalShape::kNumber) needs.*kNeedFields[need++] = script.GetNumber(global.name);
  }
  return needs;
}

std::optional<std::string> FindContractBreach(ScriptHost& script) {
  lua_State* state = RawState::Of(script);
  for (const WorldGlobal& global : kWorldGlobals) {
    std::optional<std::string> breach;
    if (global.shape == GlobalShape::kList) breach = ListBreach(state, global.name);
    if (global.shape == GlobalShape::kPair) breach = PairBreach(state, global.name);
    if (breach) return breach;
  }
  return std::nullopt;
}
