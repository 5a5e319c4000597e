#pragma once
// What a world opened with options gets from the program that opens it, the
// viewer or the runner alike: before it loads, a seed and the prelude (the
// world's folder, its lib/ and the default world's folder on package.path,
// Lua 5.0's table.setn accepted); after it loads, its number settings.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "script/world_options.h"

class ScriptHost;
struct lua_State;

// Seeds the world's math.random, which is the C library's rand, as
// math.randomseed(seed) at the top of the world would.
void SeedWorld(std::uint64_t seed);

// Runs the prelude for the world at scriptPath, before the world loads, with
// defaultWorldDir as the default world's folder (empty: the source tree's
// Data/Scripts, for a program run from its build folder). Leaves the stack
// as it found it; a failure comes back as its text.
std::optional<std::string> RunWorldPrelude(lua_State* state, const std::string& scriptPath,
                                           const std::string& defaultWorldDir = "");

// Sets each number global; the first that cannot be set comes back as one
// line, "--set NAME: why", with the nearest number global the world defines.
std::optional<std::string> ApplySettings(ScriptHost& host, const std::vector<Setting>& settings);
