#pragma once
// The only door between the host and the world script: one embedded Lua
// interpreter, read by global name and called in protected mode.

#include <functional>

#include "camera/vector.h"

struct lua_State;

// Shows an error text to the user and returns once it has been dismissed.
using ErrorBox = std::function<void(const char* text)>;

inline constexpr char kWorldScriptPath[] = "Data/Scripts/AgentWorld.lua";

class ScriptHost {
public:
  // Creates the interpreter, opens the standard libraries, loads and runs the
  // script. A failing load or run shows the box, then ends the process with
  // exit code 0.
  explicit ScriptHost(ErrorBox errorBox, const char* scriptPath = kWorldScriptPath);
  ScriptHost(const ScriptHost&) = delete;
  ScriptHost& operator=(const ScriptHost&) = delete;

  static void OpenLibraries(lua_State* state);

  // Reads are unprotected: a pair or list global that is not a table ends the
  // process with exit code 1 and no message.
  double GetNumber(const char* name);
  Vec2 GetPosition(const char* name);
  void GetPositionList(const char* name, PositionList& list);
  // A failing call shows the box and returns; the program goes on.
  void CallFunction(const char* name, double a, double b);

  lua_State* State() const { return state; }

private:
  lua_State* state = nullptr;
  ErrorBox errorBox;
};
