#pragma once
// The only door between the host and the world script: one embedded Lua
// interpreter, read by global name and called in protected mode.

#include <functional>
#include <string>

#include "common/vector.h"

struct lua_State;

// Shows an error text to the user and returns once it has been dismissed.
// A callback that never returns (printing and exiting, say) is allowed.
using ErrorBox = std::function<void(const char* text)>;

inline constexpr char kWorldScriptPath[] = "Data/Scripts/AgentWorld.lua";

class ScriptHost {
public:
  // Creates the interpreter, opens the standard libraries, loads and runs the
  // script. A failing load or run shows the box, then ends the process with
  // exit code 0.
  explicit ScriptHost(ErrorBox errorBox, const char* scriptPath = kWorldScriptPath);
  // The same, with prepare run on the interpreter after the libraries are
  // open and before the script loads (a tool's hooks and library additions);
  // it must leave the stack as it found it.
  ScriptHost(ErrorBox errorBox, const char* scriptPath,
             const std::function<void(lua_State*)>& prepare);
  // The same, for a tool that tells more than the interpreter's text: the
  // load and every CallFunction run with messageHandler as lua_pcall's
  // handler, a C closure with context as its one upvalue (a light userdata).
  // It runs where the error was raised, before the stack unwinds, and what it
  // returns is the error value whose text the box gets. The viewer has none.
  ScriptHost(ErrorBox errorBox, const char* scriptPath,
             const std::function<void(lua_State*)>& prepare, int (*messageHandler)(lua_State*),
             void* context);
  ScriptHost(const ScriptHost&) = delete;
  ScriptHost& operator=(const ScriptHost&) = delete;

  // Opens base (with coroutine), table, io, os, string, math, debug and
  // package, and the global loadlib that scripts written for Lua 5.0 expect.
  // Leaves the stack as it found it.
  static void OpenLibraries(lua_State* state);

  // Reads are unprotected: a pair or list global that is not a table, or a
  // list entry from 1 to size that is not a table, ends the process with exit
  // code 1 and no message.
  double GetNumber(const char* name);
  Vec2 GetPosition(const char* name);
  void GetPositionList(const char* name, PositionList& list);
  // A failing call shows the box and returns; the program goes on.
  void CallFunction(const char* name, double a, double b);

  // By default a failing read exits silently. A caller without a user to
  // keep quiet for (a headless runner) can have the interpreter's text
  // written to standard error first; the exit code stays 1.
  void SetPanicPrinting(bool print);

private:
  // The contract checks must see the Lua types that the four reads blur.
  friend struct RawState;

  // lua_pcall of the function below its arguments, no results kept.
  int ProtectedCall(int arguments);

  lua_State* state = nullptr;
  ErrorBox errorBox;
  int (*messageHandler)(lua_State*) = nullptr;
  void* handlerContext = nullptr;
  int handler = 0;  // messageHandler's closure, a reference in the registry
  // The last function called by name and its name interned, a reference in
  // the registry: Update is called every frame, and interning its name again
  // each time costs a tenth of what a small world's Update does.
  std::string calledName;
  int calledRef = -2;  // LUA_NOREF
  // The script layer's inspector of the world's globals (see RawState), a
  // reference in the registry once made.
  int inspectorRef = -2;  // LUA_NOREF
};
