// A tool's message handler in the host's protected calls: it runs while the
// failing stack still stands, the box gets what it returns, and the stack is
// as it was after every call, failed or not.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "script/raw_state.h"
#include "script/script_host.h"
#include "support/script_file.h"

extern "C" {
#include <lua.h>
}

namespace {

// The error's text and the line of the function two levels out from the one
// that raised (level 1 is error itself): gone once the stack unwinds.
int NameOuterLine(lua_State* state) {
  ++*static_cast<int*>(lua_touserdata(state, lua_upvalueindex(1)));
  lua_Debug ar;
  int line = -1;
  if (lua_getstack(state, 3, &ar) != 0 && lua_getinfo(state, "l", &ar) != 0) line = ar.currentline;
  lua_pushfstring(state, "%s (from line %d)", lua_tostring(state, 1), line);
  return 1;
}

constexpr char kScript[] =
    "function Inner() error('deep', 0) end\n"
    "function Outer()\n"
    "  Inner()\n"
    "end\n"
    "function Fine() end\n";

TEST(ScriptHostHandler, TheBoxGetsWhatTheHandlerMakesOfTheStandingStack) {
  const ScriptFile file(kScript);
  std::vector<std::string> shown;
  int handled = 0;
  ScriptHost host([&](const char* text) { shown.emplace_back(text); }, file.Path(), nullptr, NameOuterLine,
                  &handled);
  for (int i = 0; i < 3; ++i) {
    host.CallFunction("Fine", 0, 0);
    host.CallFunction("Outer", 0, 0);
    EXPECT_EQ(lua_gettop(RawState::Of(host)), 0);
  }
  EXPECT_EQ(handled, 3);
  EXPECT_EQ(shown, std::vector<std::string>(3, "deep (from line 3)"));
}

void PrintBox(const char* text) { std::fprintf(stderr, "%s", text); }

TEST(ScriptHostHandlerDeathTest, TheLoadRunsUnderTheHandlerToo) {
  const ScriptFile file(std::string(kScript) + "Outer()\n");
  int handled = 0;
  EXPECT_EXIT(ScriptHost(PrintBox, file.Path(), nullptr, NameOuterLine, &handled), testing::ExitedWithCode(0),
              "^deep \\(from line 3\\)$");
}

}  // namespace
