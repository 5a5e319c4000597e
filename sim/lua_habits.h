#pragma once
// Hints for Lua 5.0 habits that 5.1 refuses, added to the interpreter's
// messages in the runner's output.

#include <string>

// A hint to add to an interpreter message that a Lua 5.0 habit explains
// (" (hint: ...)"), or "". The message's "file:line:" is looked up: a
// generic for over a table without pairs calls the table, under whatever
// name the message gives it.
std::string LuaHabitHint(const std::string& message);
