#pragma once
// The interpreter behind a host, for the script layer's own checks, which
// must see the Lua types that the host's four reads blur. Only script/ uses
// it; everything else goes through the host's operations.

#include "script/script_host.h"

struct RawState {
  static lua_State* Of(ScriptHost& host) { return host.state; }
  // Where the script layer keeps its inspector's registry reference: read
  // every frame, it is an index, not a lookup by key.
  static int& InspectorRef(ScriptHost& host) { return host.inspectorRef; }
};
