#include "sim/lua_habits.h"

#include <fstream>
#include <regex>

std::string LuaHabitHint(const std::string& message) {
  static const std::regex kPlace("^(.+):([0-9]{1,9}): attempt to call a table value");
  std::smatch place;
  if (!std::regex_search(message, place, kPlace)) return "";
  std::ifstream file(place[1].str());
  std::string line;
  for (long n = std::stol(place[2].str()); n > 0 && std::getline(file, line); --n) {
  }
  static const std::regex kForOverTable("\\bfor\\b.*\\bin\\s+([A-Za-z_][A-Za-z0-9_.]*)\\s+do\\b");
  std::smatch loop;
  if (!file || !std::regex_search(line, loop, kForOverTable)) return "";
  const std::string table = loop[1].str();
  return " (hint: Lua 5.0 let a for loop walk a table as 'for k, v in " + table +
         " do'; Lua 5.1 needs 'for k, v in pairs(" + table + ") do')";
}
