#include "sim/lua_habits.h"

#include <fstream>
#include <regex>

namespace {

// A for statement may spread its list over lines before its do.
constexpr int kLinesToDo = 10;

// The text from the message's line on, as much as a for statement needs.
std::string LinesFrom(const std::string& file, long line) {
  std::ifstream in(file);
  std::string text;
  std::string next;
  for (long n = 1; n < line && std::getline(in, next); ++n) {
  }
  for (int n = 0; n < kLinesToDo && std::getline(in, next); ++n) text += next + "\n";
  return text;
}

std::string OneLine(const std::string& text) {
  static const std::regex kSpaces("\\s+");
  return std::regex_replace(text, kSpaces, " ");
}

}  // namespace

std::string LuaHabitHint(const std::string& message) {
  // The for calls the table it was given; Lua names that value after
  // whatever last filled its slot: nothing, the table's name, or the last
  // name in a table constructor ("global 'bedPos'").
  static const std::regex kTableCalled(
      "^(.+):([0-9]{1,9}): attempt to call (a table value|[a-z]+ '([A-Za-z0-9_]+)' \\(a table value\\))");
  std::smatch called;
  if (!std::regex_search(message, called, kTableCalled)) return "";
  const std::string text = LinesFrom(called[1].str(), std::stol(called[2].str()));
  static const std::regex kForIn("^[^\\n]*?\\bfor\\s+([A-Za-z_][A-Za-z0-9_,\\s]*?)\\s+in\\s+([\\s\\S]*?)\\s*\\bdo\\b");
  std::smatch loop;
  if (!std::regex_search(text, loop, kForIn)) return "";
  const std::string names = OneLine(loop[1].str());
  const std::string list = OneLine(loop[2].str());
  // An iterator the loop did get (pairs(t), or one that returned a table)
  // is another fault; so is a call of a value the loop's list never named.
  static const std::regex kIterator("^(i?pairs|next|string\\.g(find|match))\\b");
  if (std::regex_search(list, kIterator)) return "";
  if (called[4].matched && !std::regex_search(list, std::regex("\\b" + called[4].str() + "\\b"))) return "";
  return " (hint: Lua 5.0 let a for loop walk a table as 'for " + names + " in " + list +
         " do'; Lua 5.1 needs 'for " + names + " in pairs(" + list + ") do')";
}
