#include "script/world_names.h"

#include <algorithm>

#include "script/world_contract.h"
#include "script/near_names.h"

extern "C" {
#include <lua.h>
}

namespace {

bool IsContractGlobal(std::string_view name) {
  return std::any_of(std::begin(kWorldGlobals), std::end(kWorldGlobals),
                     [&](const WorldGlobal& g) { return name == g.name; });
}

}  // namespace

std::vector<std::string> GlobalNames(lua_State* state, int type) {
  std::vector<std::string> names;
  lua_pushnil(state);
  while (lua_next(state, LUA_GLOBALSINDEX) != 0) {   /* key, value */
    if (lua_type(state, -2) == LUA_TSTRING && (type == LUA_TNONE || lua_type(state, -1) == type)) {
      std::size_t length = 0;
      const char* text = lua_tolstring(state, -2, &length);  // a string key: no conversion
      names.emplace_back(text, length);
    }
    lua_pop(state, 1);                                 /* keep the key for lua_next */
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string DidYouMean(lua_State* state, std::string_view name, int type) {
  const auto nearest = NearestName(name, GlobalNames(state, type));
  return nearest ? " (did you mean " + *nearest + "?)" : "";
}

std::string MisspeltContractGlobals(lua_State* state) {
  std::vector<std::string> own;
  for (const std::string& name : GlobalNames(state, LUA_TNONE)) {
    if (!IsContractGlobal(name)) own.push_back(name);
  }
  std::string hints;
  for (const WorldGlobal& global : kWorldGlobals) {
    lua_pushstring(state, global.name);
    lua_rawget(state, LUA_GLOBALSINDEX);               /* name -> value */
    const bool unset = lua_isnil(state, -1);
    lua_pop(state, 1);
    if (!unset) continue;
    if (const auto nearest = NearestName(global.name, own)) {
      hints += "; the world sets " + *nearest + ": did you mean " + global.name + "?";
    }
  }
  return hints;
}
