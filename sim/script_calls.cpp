#include "sim/script_calls.h"

#include <cstdio>
#include <cstdlib>

ErrorBox ScriptCalls::Box() {
  return [this](const char* text) {
    const std::string message = text != nullptr ? text : "(error without text)";
    if (calling == nullptr) FailRun(message);
    failure = std::string(calling) + " failed: " + message;
  };
}

std::optional<std::string> ScriptCalls::Call(ScriptHost& host, const char* function, double a,
                                             double b) {
  calling = function;
  host.CallFunction(function, a, b);
  calling = nullptr;
  std::optional<std::string> result;
  result.swap(failure);
  return result;
}

void FailRun(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "tendwell-sim: %s\n", text.c_str());
  std::exit(1);
}
