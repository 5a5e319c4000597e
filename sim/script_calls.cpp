#include "sim/script_calls.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>

#include "script/world_contract.h"
#include "script/world_names.h"
#include "sim/call_watch.h"
#include "sim/lua_habits.h"
#include "sim/result_file.h"

namespace {

// The exit handler's view of the run; set once by GuardExits.
const ScriptCalls* guarded = nullptr;
bool runnerExiting = false;

void OnExit(int code, void*) {
  if (guarded == nullptr || runnerExiting) return;
  std::fflush(stdout);
  std::fprintf(stderr, "tendwell-sim: the world ended the process (exit code %d) %s, before the run's end\n",
               code, guarded->Where().c_str());
  std::fflush(stderr);
  // The world's own end: its rows up to here are the run's.
  std::fflush(nullptr);
  KeepUnfinishedResultFile();
  // exit() may not be called again from its own handler.
  _exit(1);
}

// What the interpreter says when the host's call finds no function: the
// error is raised in no line of the world's, so it names none.
bool NothingToCall(const std::string& message) {
  static const std::regex kUncallable("^attempt to call a [a-z]+ value$");
  return std::regex_match(message, kUncallable);
}

}  // namespace

ErrorBox ScriptCalls::Box(const std::string& scriptPath) {
  return [this, scriptPath](const char* text) {
    std::string message = WithWholeNames(text != nullptr ? text : "(error without text)", frames, scriptPath);
    if (calling != nullptr && NothingToCall(message)) {
      failure = NoFunction(state, calling);
      return;
    }
    message += LuaHabitHint(message);
    if (state != nullptr) message += UndefinedGlobalHint(state, message);
    message += Traceback(message, frames, calling);
    if (calling == nullptr) FailRun(message);
    failure = std::string(calling) + " failed: " + message;
  };
}

std::optional<std::string> ScriptCalls::Call(ScriptHost& host, const char* function, double a,
                                             double b) {
  calling = function;
  if (function == kUpdateFunction || std::strcmp(function, kUpdateFunction) == 0) ++updates;
  // A failure that the handler never saw (out of memory) has no frames.
  frames.count = 0;
  frames.total = 0;
  call_watch::Enter(function);
  host.CallFunction(function, a, b);
  call_watch::Leave();
  calling = nullptr;
  std::optional<std::string> result;
  result.swap(failure);
  return result;
}

void ScriptCalls::GuardExits() {
  if (guarded == nullptr) on_exit(OnExit, nullptr);
  guarded = this;
}

std::string ScriptCalls::Where() const {
  if (calling != nullptr) {
    // Placements come before their frame's Update.
    const bool update = std::strcmp(calling, kUpdateFunction) == 0;
    return std::string("in ") + calling + " at frame " + std::to_string(update ? updates : updates + 1);
  }
  if (updates == 0) return "while its script loaded";
  return "while its globals were read after frame " + std::to_string(updates) + "'s Update";
}

void EndRun(int code) {
  runnerExiting = true;
  if (code == 0) {
    // A run that a stopping signal reached does not end as a success. With
    // them held back, one that came up to here is seen; one that comes
    // later finds the run over.
    sigset_t stopping = call_watch::StopSignals(), pending;
    sigprocmask(SIG_BLOCK, &stopping, nullptr);
    sigpending(&pending);
    bool came = call_watch::Signalled();
    for (int signal = 1; signal < NSIG; ++signal) {
      came = came || (sigismember(&stopping, signal) == 1 && sigismember(&pending, signal) == 1);
    }
    if (came) {
      sigprocmask(SIG_UNBLOCK, &stopping, nullptr);
      call_watch::StopIfSignalled();
    }
  }
  RemoveUnfinishedResultFile();
  std::exit(code);
}

void FailRun(const std::string& text) {
  // A failure that came with a signal (a write the signal interrupted) is
  // the signal's.
  call_watch::StopIfSignalled();
  std::fflush(stdout);
  std::fprintf(stderr, "tendwell-sim: %s\n", text.c_str());
  EndRun(1);
}
