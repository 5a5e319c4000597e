#pragma once
// Whether the world reads a --set global after it is set: a world that copied
// it at load (local speed = SPEED) or never reads it again is not changed by
// the --set, and a sweep over it comes out flat.

#include <string>
#include <vector>

#include "sim/sim_options.h"

struct lua_State;

class SettingReads {
public:
  // Starts watching the set globals: the first time the world touches one
  // decides, a read or an assignment made before any read. Leaves worlds
  // whose globals table already has a metatable alone.
  void Watch(lua_State* state, const std::vector<Setting>& settings);
  // One warning line for each set global not read since it was set.
  std::vector<std::string> Unread(lua_State* state) const;

private:
  int reference = -2;  // LUA_NOREF: nothing watched
  std::vector<Setting> settings;
};
