#pragma once
// The interpreter behind a host, for the script layer's own checks, which
// must see the Lua types that the host's four reads blur. Only script/ uses
// it; everything else goes through the host's operations.

#include "script/script_host.h"

struct RawState {
  static lua_State* Of(ScriptHost& host) { return host.state; }
};
