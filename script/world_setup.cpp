/*
 * Prepares a world around its load. SeedWorld seeds the C library's rand. RunWorldPrelude runs the
 * embedded prelude chunk with the script path and the default folder, then restores the stack.
 * ApplySettings sets number globals in order and stops at the first that fails.
 */
#include "script/world_setup.h"

#include <cstdlib>

#include "script/raw_state.h"
#include "script/world_contract.h"
#include "script/shown_text.h"
#include "script/world_names.h"
#include "script/world_prelude_text.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

void SeedWorld(std::uint64_t seed) { std::srand(static_cast<unsigned>(seed)); }

std::optional<std::string> RunWorldPrelude(lua_State* state, const std::string& scriptPath,
                                           const std::string& defaultWorldDir) {
  const int top = lua_gettop(state);
  // The length leaves out the text's closing null. The '=' chunk name shows as world_prelude.lua
  // in messages.
  int status = luaL_loadbuffer(state, kWorldPrelude, sizeof kWorldPrelude - 1, "=world_prelude.lua");
  if (status == 0) {
    lua_pushstring(state, scriptPath.c_str());
    // An empty argument falls back to the build-time default folder.
    lua_pushstring(state, defaultWorldDir.empty() ? TENDWELL_DEFAULT_WORLD_DIR : defaultWorldDir.c_str());
    status = lua_pcall(state, 2, 0, 0);             /* prelude(world, defaults) */
  }
  std::optional<std::string> failure;
  // Load errors and run errors both arrive here; an error value that is not a string gets fixed
  // text.
  if (status != 0) failure = lua_isstring(state, -1) ? lua_tostring(state, -1) : "the prelude failed";
  lua_settop(state, top);                           /* drop the error, if any */
  return failure;
}

std::optional<std::string> ApplySettings(ScriptHost& host, const std::vector<Setting>& settings) {
  for (const Setting& setting : settings) {
    // Stops at the first failure; settings before it stay applied.
    if (auto problem = SetNumberGlobal(host, setting.name.c_str(), setting.value)) {
      return "--set " + ShownText(setting.name) + ": " + *problem + DidYouMean(RawState::Of(host), setting.name, LUA_TNUMBER);
    }
  }
  return std::nullopt;
}
