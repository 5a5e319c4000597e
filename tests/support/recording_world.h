#pragma once
// A world script whose placement functions print what they are called with,
// and the reading of those lines back from the program's standard output.

#include <string>
#include <vector>

// FixedWorldScript() whose AddFood, AddWater, AddCaffeine and AddWall each
// print "<name> <x> <z>" with four decimals and flush at once.
std::string RecordingWorldScript();

struct ScriptCall {
  std::string name;
  double x = 0.0;
  double z = 0.0;
};

// The placement lines of text, in order; other lines are skipped.
std::vector<ScriptCall> ParseScriptCalls(const std::string& text);
