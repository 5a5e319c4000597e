#include "sim/setting_reads.h"

#include <cstdio>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

// The set values move out of the globals table into `held`, so that the
// first read or write of each reaches a metamethod; the value goes back at
// once and, when nothing is held any more, the metatable goes too. Returns
// the table of what happened to each name ("read" or "written").
constexpr char kWatch[] = R"lua(
local names = ...
if getmetatable(_G) ~= nil then return nil end
local held, seen, left = {}, {}, 0
for _, name in ipairs(names) do
  if held[name] == nil then held[name] = rawget(_G, name); rawset(_G, name, nil); left = left + 1 end
end
local function Settle(name, what)
  seen[name] = what
  held[name] = nil
  left = left - 1
  if left == 0 then setmetatable(_G, nil) end
end
setmetatable(_G, {
  __index = function(_, name)
    local value = held[name]
    if value == nil then return nil end
    rawset(_G, name, value)
    Settle(name, "read")
    return value
  end,
  __newindex = function(_, name, value)
    if held[name] ~= nil then Settle(name, "written") end
    rawset(_G, name, value)
  end,
})
return seen
)lua";

}  // namespace

void SettingReads::Watch(lua_State* state, const std::vector<Setting>& given) {
  if (given.empty()) return;
  settings = given;
  if (luaL_loadbuffer(state, kWatch, sizeof kWatch - 1, "=setting reads") != 0) {
    lua_pop(state, 1);
    return;
  }
  lua_createtable(state, static_cast<int>(given.size()), 0);
  for (std::size_t i = 0; i < given.size(); ++i) {
    lua_pushstring(state, given[i].name.c_str());
    lua_rawseti(state, -2, static_cast<int>(i + 1));
  }
  if (lua_pcall(state, 1, 1, 0) != 0 || lua_isnil(state, -1)) {
    lua_pop(state, 1);
    return;
  }
  reference = luaL_ref(state, LUA_REGISTRYINDEX);   /* pops the table */
}

std::vector<std::string> SettingReads::Unread(lua_State* state) const {
  std::vector<std::string> lines;
  if (reference == LUA_NOREF) return lines;
  lua_rawgeti(state, LUA_REGISTRYINDEX, reference);  /* the table of what happened */
  for (const Setting& setting : settings) {
    lua_getfield(state, -1, setting.name.c_str());
    const char* what = lua_tostring(state, -1);
    const std::string seen = what != nullptr ? what : "";
    lua_pop(state, 1);
    if (seen == "read") continue;
    char value[32];
    std::snprintf(value, sizeof value, "%.17g", setting.value);
    lines.push_back("warning: --set " + setting.name + "=" + value + " changed nothing: the world " +
                    (seen == "written" ? "set " + setting.name + " again before reading it"
                                       : "never read " + setting.name + " after it was set") +
                    " (a copy taken into a local at load is not changed by --set)");
  }
  lua_pop(state, 1);
  return lines;
}
