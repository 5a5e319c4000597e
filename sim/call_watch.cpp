#include "sim/call_watch.h"

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>
#include <time.h>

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

// Instructions between two looks at the clock: a look costs a system call,
// so a world that never hangs pays well under one per cent.
constexpr int kHookCount = 10000;

struct Watch {
  lua_State* state = nullptr;
  double budget = call_watch::kDefaultBudgetSeconds;
  const char* calling = nullptr;
  bool inCall = false;
  double callStart = 0.0;
  long frame = 0;
  double time = 0.0;
  double dt = 0.0;
};

Watch watch;
volatile sig_atomic_t pendingSignal = 0;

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

double ProcessorSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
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

void Hook(lua_State* state, lua_Debug*) {
  if (pendingSignal != 0) EndBySignal(pendingSignal, WorldLine(state));
  if (!watch.inCall) return;
  if (watch.callStart < 0.0) {
    watch.callStart = ProcessorSeconds();
    return;
  }
  if (ProcessorSeconds() - watch.callStart <= watch.budget) return;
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

// The backstop for what the hook cannot see: one long call into a C
// function of the world's libraries (string.find with a pattern that
// backtracks, say) runs no instruction, so no hook, for minutes. A timer of
// processor time ticks once a second however the time is spent.
volatile sig_atomic_t ticksSinceSignal = 0;
constexpr double kBackstopGrace = 2.0;  // seconds past the budget the hook had to act

void OnProfileTick(int) {
  if (pendingSignal != 0) {
    ticksSinceSignal = ticksSinceSignal + 1;
    if (ticksSinceSignal < 2) return;
    char text[200];
    char name[32];
    SignalName(pendingSignal, name);
    std::snprintf(text, sizeof text,
                  "tendwell-sim: stopped by %s inside one long call of a library function of the world's\n", name);
    EndFromHandler(text, 128 + pendingSignal);
  }
  if (!watch.inCall) return;
  const double now = ProcessorSeconds();
  if (watch.callStart < 0.0) {
    watch.callStart = now;
    return;
  }
  if (now - watch.callStart <= watch.budget + kBackstopGrace) return;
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
  ticksSinceSignal = 0;
  // As the standalone interpreter does: the hook runs at the next
  // instruction and ends the run there, where the world's line is known.
  if (watch.state != nullptr) lua_sethook(watch.state, Hook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
}

}  // namespace

namespace call_watch {

void Install(lua_State* state, double budgetSeconds) {
  watch.state = state;
  watch.budget = budgetSeconds;
  lua_sethook(state, Hook, LUA_MASKCOUNT, kHookCount);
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
  const itimerval everySecond{{1, 0}, {1, 0}};
  setitimer(ITIMER_PROF, &everySecond, nullptr);
}

void AtFrame(long frame, double time, double dt) {
  watch.frame = frame;
  watch.time = time;
  watch.dt = dt;
}

void Enter(const char* function) {
  if (pendingSignal != 0) EndBySignal(pendingSignal, "");
  watch.calling = function;
  watch.inCall = true;
  // The clock is read at the hook's first look inside the call, so a call
  // shorter than kHookCount instructions costs no system call at all.
  watch.callStart = -1.0;
}

void Leave() {
  watch.inCall = false;
  if (pendingSignal != 0) EndBySignal(pendingSignal, "");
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
