#include "sim/call_watch.h"

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/result_file.h"
#include "sim/script_calls.h"

extern "C" {
#include <lua.h>
}

namespace {

struct Watch {
  lua_State* state = nullptr;
  double budget = call_watch::kDefaultBudgetSeconds;
  const char* calling = nullptr;
  bool inCall = false;
  double tick = 1.0;  // seconds of processor time between two of the timer's ticks
  long frame = 0;
  double time = 0.0;
  double dt = 0.0;
};

Watch watch;
volatile sig_atomic_t pendingSignal = 0;
// The timer's ticks so far, and their count when the call under way began.
volatile sig_atomic_t ticks = 0;
volatile sig_atomic_t callStartTick = 0;

// Processor time the call under way has surely taken: the ticks since it
// began, less the one it may have begun just before.
double CallSeconds() { return static_cast<double>(ticks - callStartTick - 1) * watch.tick; }

// Every signal whose default ends the process and that a run can take
// (not the faults, not SIGKILL): each stops the run with its line and ends
// it by that signal. SIGPIPE is left to end a runner whose reader went
// away, as it ends any filter; SIGPROF is the backstop's timer; SIGXFSZ is
// ignored, so that a write past the size limit fails and names its file.
struct StopSignal {
  int number;
  const char* name;
};
constexpr StopSignal kStopSignals[] = {
    {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"},     {SIGTERM, "SIGTERM"},
    {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"}, {SIGALRM, "SIGALRM"},     {SIGVTALRM, "SIGVTALRM"},
    {SIGXCPU, "SIGXCPU"}, {SIGIO, "SIGIO"},     {SIGSTKFLT, "SIGSTKFLT"}, {SIGPWR, "SIGPWR"},
};

// The signal's name for the line; the real-time ones by their place.
void SignalName(int signal, char (&name)[32]) {
  for (const StopSignal& stop : kStopSignals) {
    if (stop.number == signal) {
      std::snprintf(name, sizeof name, "%s", stop.name);
      return;
    }
  }
  std::snprintf(name, sizeof name, "SIGRTMIN+%d", signal - SIGRTMIN);
}

// The innermost Lua function's file and line: a C function (string.rep, say)
// has none, so the search goes out to its caller.
std::string WorldLine(lua_State* state) {
  lua_Debug ar;
  for (int level = 0; lua_getstack(state, level, &ar) != 0; ++level) {
    if (lua_getinfo(state, "Sl", &ar) == 0 || ar.currentline <= 0) continue;
    const char* source = ar.source[0] == '@' ? ar.source + 1 : ar.short_src;
    return std::string(source) + ":" + std::to_string(ar.currentline);
  }
  return "";
}

std::string Where() {
  char text[160];
  if (watch.frame == 0) return "loading the world";
  std::snprintf(text, sizeof text, "frame %ld (t=%.4f s, dt=%.6g s)", watch.frame, watch.time, watch.dt);
  return text;
}

std::string Calling() {
  return watch.calling == nullptr ? "the world's main chunk" : watch.calling;
}

[[noreturn]] void StopRun(const std::string& text, int signal) {
  std::fflush(nullptr);  // every row already written stays written
  std::fprintf(stderr, "tendwell-sim: %s\n", text.c_str());
  std::fflush(stderr);
  if (signal == 0) {
    // Past its budget: the world's failure, whose rows up to here are kept.
    KeepUnfinishedResultFile();
    EndRun(1);
  }
  RemoveUnfinishedResultFile();
  // Ends as the signal would have, so that a shell sees the interrupt.
  ::signal(signal, SIG_DFL);
  raise(signal);
  EndRun(128 + signal);
}

[[noreturn]] void EndBySignal(int signal, const std::string& line) {
  char name[32];
  SignalName(signal, name);
  std::string text = std::string("stopped by ") + name + " at " + Where();
  if (watch.inCall) text += ", in " + Calling() + (line.empty() ? "" : " at " + line);
  StopRun(text, signal);
}

// Set by the timer's tick once a call is past its budget, or by a signal, to
// run at the next instruction, where the world's line is known.
void Hook(lua_State* state, lua_Debug*) {
  if (pendingSignal != 0) EndBySignal(pendingSignal, WorldLine(state));
  if (!watch.inCall || CallSeconds() < watch.budget) {
    // A tick that came as the call returned: the next call is not over.
    lua_sethook(state, nullptr, 0, 0);
    return;
  }
  const std::string line = WorldLine(state);
  char budget[64];
  std::snprintf(budget, sizeof budget, "%g", watch.budget);
  StopRun(Where() + ": " + Calling() + " ran past its budget of " + budget + " s of processor time" +
             (line.empty() ? "" : " at " + line) + " (an endless loop? --budget S allows more)",
         0);
}

// Writes text and ends the process from a signal handler: only
// async-signal-safe calls.
[[noreturn]] void EndFromHandler(const char* text, int code) {
  const ssize_t written = write(STDERR_FILENO, text, std::strlen(text));
  (void)written;
  // Past its budget the world failed, and its rows are kept; a signal's
  // stop leaves what was there.
  if (code == 1) {
    KeepUnfinishedResultFile();
  } else {
    RemoveUnfinishedResultFile();
  }
  _exit(code);
}

// The budget's clock: a timer of processor time ticks a few times within
// a budget. A tick past it sets the hook, so a world that never hangs pays
// nothing per instruction. Its backstop is for what the hook cannot see: one
// long call into a C function of the world's libraries (string.find with a
// pattern that backtracks, say) runs no instruction, so no hook, for minutes.
volatile sig_atomic_t signalTick = 0;
constexpr double kBackstopGrace = 2.0;  // seconds past the budget the hook had to act

void OnProfileTick(int) {
  ticks = ticks + 1;
  if (pendingSignal != 0) {
    if (static_cast<double>(ticks - signalTick) * watch.tick < kBackstopGrace) return;
    char text[200];
    char name[32];
    SignalName(pendingSignal, name);
    std::snprintf(text, sizeof text,
                  "tendwell-sim: stopped by %s inside one long call of a library function of the world's\n", name);
    EndFromHandler(text, 128 + pendingSignal);
  }
  if (!watch.inCall) return;
  const double seconds = CallSeconds();
  if (seconds < watch.budget) return;
  if (seconds < watch.budget + kBackstopGrace) {
    if (watch.state != nullptr) lua_sethook(watch.state, Hook, LUA_MASKCOUNT, 1);
    return;
  }
  char text[300];
  std::snprintf(text, sizeof text,
                "tendwell-sim: frame %ld: %s ran past its budget of %g s of processor time inside one call of a "
                "library function (string.find with a pattern that backtracks, say), where no line of the "
                "world's can be named\n",
                watch.frame, watch.calling == nullptr ? "the world's main chunk" : watch.calling, watch.budget);
  EndFromHandler(text, 1);
}

void OnSignal(int signal) {
  pendingSignal = signal;
  signalTick = ticks;
  // As the standalone interpreter does: the hook runs at the next
  // instruction and ends the run there, where the world's line is known.
  if (watch.state != nullptr) lua_sethook(watch.state, Hook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
}

}  // namespace

namespace call_watch {

void Install(lua_State* state, double budgetSeconds) {
  watch.state = state;
  watch.budget = budgetSeconds;
  // Four ticks within a budget, and at least one a second.
  watch.tick = std::min(1.0, budgetSeconds / 4.0);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a write blocked on a full pipe returns, and the run ends
  // at the next Leave instead of waiting for the reader.
  const sigset_t stopping = StopSignals();
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&stopping, signal) == 1) sigaction(signal, &action, nullptr);
  }
  struct sigaction tick {};
  tick.sa_handler = OnProfileTick;
  sigemptyset(&tick.sa_mask);
  tick.sa_flags = SA_RESTART;
  sigaction(SIGPROF, &tick, nullptr);
  const auto microseconds = static_cast<suseconds_t>(std::max(1000.0, watch.tick * 1e6));
  const timeval every{microseconds / 1000000, microseconds % 1000000};
  const itimerval timer{every, every};
  setitimer(ITIMER_PROF, &timer, nullptr);
}

void AtFrame(long frame, double time, double dt) {
  watch.frame = frame;
  watch.time = time;
  watch.dt = dt;
}

void Enter(const char* function) {
  StopIfSignalled();
  watch.calling = function;
  callStartTick = ticks;
  watch.inCall = true;
}

void Leave() {
  watch.inCall = false;
  StopIfSignalled();
}

bool Signalled() { return pendingSignal != 0; }

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const StopSignal& stop : kStopSignals) sigaddset(&set, stop.number);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&set, signal);
  return set;
}

void StopIfSignalled() {
  if (pendingSignal != 0) EndBySignal(pendingSignal, "");
}

}  // namespace call_watch
