#pragma once
// How the runner calls into a world and hears of its failures: a script that
// cannot load ends the run at once, a call that fails comes back to the
// caller, named after the function it called, and a world that ends the
// process itself ends it as a failure.

#include <optional>
#include <string>

#include "script/script_host.h"
#include "sim/world_traceback.h"

class ScriptCalls {
public:
  // The box for the host of the world at scriptPath: while the script loads,
  // prints the text to standard error and ends the process with exit code 1;
  // during a call, keeps the text for Call to hand back. Either way the text
  // is the interpreter's with file names whole, a hint where one helps and
  // the world's frames (from the host's message handler, Frames()).
  ErrorBox Box(const std::string& scriptPath);

  // The context for the host's message handler, KeepWorldFrames.
  void* Frames() { return &frames; }

  // Calls function(a, b) through the host: nothing when it ran, else the
  // failure, such as "Update failed: world.lua:12: boom" and the world's
  // frames on the lines below, or "the world defines no function Update".
  std::optional<std::string> Call(ScriptHost& host, const char* function, double a, double b);

  // A world can end the process (os.exit) from its main chunk, a call or a
  // metamethod that a read runs, with any exit code and before the run has
  // its result. From here on, an exit the runner did not make through EndRun
  // or FailRun ends with exit code 1 and one line naming where the run was.
  // For the one ScriptCalls of the process; it must outlive the run.
  void GuardExits();

  // Where the run is, for that line: "in Update at frame 12".
  std::string Where() const;

  // The world's interpreter, for the runner's own looks at its globals
  // (names for "did you mean"); set once the host has created it.
  lua_State* state = nullptr;

private:
  const char* calling = nullptr;
  long updates = 0;  // Update calls begun
  std::optional<std::string> failure;
  WorldFrames frames;
};

// Ends the run with the runner's own exit code.
[[noreturn]] void EndRun(int code);

// Ends the run: "tendwell-sim: text" on standard error, exit code 1.
[[noreturn]] void FailRun(const std::string& text);
