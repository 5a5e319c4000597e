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

// "the world defines no function Update", with the nearest function name the
// world does define (when state is not null), for a call of a global that
// holds no function.
std::string NoFunction(lua_State* state, std::string_view name);

// For an interpreter message about a global that holds nil ("attempt to
// perform arithmetic on global 'HUNGER_RSIE' (a nil value)"), the nearest
// global the world does set: " (did you mean HUNGER_RISE?)", or, for a name
// that differs in case alone, one that names both; else "".
std::string UndefinedGlobalHint(lua_State* state, const std::string& message);

// For every contract global that is nil while the world sets one with a near
// name, "; the world sets playerpos: did you mean playerPos?", else "".
std::string MisspeltContractGlobals(lua_State* state);
