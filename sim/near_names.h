#pragma once
// "Did you mean": the name nearest to one that is not there, among those that
// are, for a misspelt global, function, --set name or option.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;

// The candidate nearest to name, if one is near enough to be a slip: a
// difference of case alone, or a few letters added, dropped, changed or
// swapped for a name of that length. Never name itself.
std::optional<std::string> NearestName(std::string_view name, const std::vector<std::string>& candidates);

// The names of the world's globals whose value has the given Lua type
// (LUA_TNUMBER, LUA_TFUNCTION, ...), or of every type with LUA_TNONE.
std::vector<std::string> GlobalNames(lua_State* state, int type);

// " (did you mean X?)" for the nearest global of that type, or "".
std::string DidYouMean(lua_State* state, std::string_view name, int type);

// For every contract global that is nil while the world sets one with a near
// name, "; the world sets playerpos: did you mean playerPos?", else "".
std::string MisspeltContractGlobals(lua_State* state);
