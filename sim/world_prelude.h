#pragma once
// The prelude every world runs under (world_prelude.lua, also staged for the
// viewer by tools/run-world.sh), and hints for Lua 5.0 habits that 5.1
// refuses.

#include <string>

struct lua_State;

// Runs the prelude for the world at scriptPath, before the world loads; the
// default world's folder is the repository's Data/Scripts. Leaves the stack
// as it found it.
void RunWorldPrelude(lua_State* state, const std::string& scriptPath);

// A hint to add to an interpreter message that a Lua 5.0 habit explains
// (" (hint: ...)"), or "". The message's "file:line:" is looked up: a
// generic for over a table without pairs calls the table.
std::string LuaHabitHint(const std::string& message);
