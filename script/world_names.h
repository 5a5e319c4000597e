#pragma once
// The world's own names, for "did you mean" in the runner's messages.

#include <string>
#include <string_view>
#include <vector>

struct lua_State;

// The names of the world's globals whose value has the given Lua type
// (LUA_TNUMBER, LUA_TFUNCTION, ...), or of every type with LUA_TNONE.
std::vector<std::string> GlobalNames(lua_State* state, int type);

// " (did you mean X?)" for the nearest global of that type, or "".
std::string DidYouMean(lua_State* state, std::string_view name, int type);

// For every contract global that is nil while the world sets one with a near
// name, "; the world sets playerpos: did you mean playerPos?", else "".
std::string MisspeltContractGlobals(lua_State* state);
