#pragma once
// How the runner calls into a world and hears of its failures: a script that
// cannot load ends the run at once, a call that fails comes back to the
// caller, named after the function it called.

#include <optional>
#include <string>

#include "script/script_host.h"

class ScriptCalls {
public:
  // The box for the host: while the script loads, prints the text to standard
  // error and ends the process with exit code 1; during a call, keeps the
  // text for Call to hand back.
  ErrorBox Box();

  // Calls function(a, b) through the host: nothing when it ran, else one
  // line such as "Update failed: world.lua:12: boom".
  std::optional<std::string> Call(ScriptHost& host, const char* function, double a, double b);

private:
  const char* calling = nullptr;
  std::optional<std::string> failure;
};

// Ends the run: "tendwell-sim: text" on standard error, exit code 1.
[[noreturn]] void FailRun(const std::string& text);
