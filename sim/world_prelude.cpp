/*
 * Runs the embedded prelude chunk with the script path and the default world folder as its two
 * arguments, exiting on any load or run error. It also turns a "file:line: attempt to call a table
 * value" message into a pairs() hint by rereading that source line.
 */
#include "sim/world_prelude.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>

#include "sim/world_prelude_text.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

void RunWorldPrelude(lua_State* state, const std::string& scriptPath) {
  const int top = lua_gettop(state);
  // The size less one leaves out the literal's terminating NUL.
  if (luaL_loadbuffer(state, kWorldPrelude, sizeof kWorldPrelude - 1, "=world_prelude.lua") != 0) {
    std::fprintf(stderr, "tendwell-sim: %s\n", lua_tostring(state, -1));
    std::exit(1);
  }
  lua_pushstring(state, scriptPath.c_str());
  lua_pushstring(state, TENDWELL_DEFAULT_WORLD_DIR);
  if (lua_pcall(state, 2, 0, 0) != 0) {
    std::fprintf(stderr, "tendwell-sim: %s\n", lua_tostring(state, -1));
    std::exit(1);
  }
  lua_settop(state, top);
}

std::string LuaHabitHint(const std::string& message) {
  static const std::regex kPlace("^(.+):([0-9]{1,9}): attempt to call a table value");
  std::smatch place;
  if (!std::regex_search(message, place, kPlace)) return "";
  std::ifstream file(place[1].str());
  std::string line;
  // Reads up to the reported line; a shorter file leaves the stream failed, which the next check
  // rejects.
  for (long n = std::stol(place[2].str()); n > 0 && std::getline(file, line); --n) {
  }
  static const std::regex kForOverTable("\\bfor\\b.*\\bin\\s+([A-Za-z_][A-Za-z0-9_.]*)\\s+do\\b");
  std::smatch loop;
  if (!file || !std::regex_search(line, loop, kForOverTable)) return "";
  const std::string table = loop[1].str();
  return " (hint: Lua 5.0 let a for loop walk a table as 'for k, v in " + table +
         " do'; Lua 5.1 needs 'for k, v in pairs(" + table + ") do')";
}
