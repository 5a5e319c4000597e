#pragma once
// Keeps a run from hanging without a word: every call into the world (its
// load, Update, a placement) gets a budget of processor time, checked by a
// timer's ticks; past it, or on SIGINT, SIGTERM, SIGHUP or any other signal
// that would end the process and can be caught, a hook stops the run at the
// next instruction. Both end it with one line naming the frame, the
// simulated time and the world's file and line that was running. A call that
// runs no instruction for long (one long call of a library function) is
// stopped all the same, a couple of seconds of processor time later, by a
// later tick.

#include <signal.h>

struct lua_State;

namespace call_watch {

// The processor time one call may take when no --budget is given.
inline constexpr double kDefaultBudgetSeconds = 5.0;

// Hooks the interpreter and the signals; once per process, before the
// world loads (which counts as a call).
void Install(lua_State* state, double budgetSeconds);

// The frame under way: its number, its start in simulated time and its dt.
void AtFrame(long frame, double time, double dt);

// A call into the world: function is "Update", "AddWall", ..., or nullptr
// for the load. Starts its budget.
void Enter(const char* function);
// Back from the world. A signal that came while the host was outside the
// interpreter ends the run here.
void Leave();

// Ends the run by the signal that came, if one came: before a result is
// made final, and on the way out, so that a run a signal stopped after its
// last call into the world does not end as though it had finished.
void StopIfSignalled();
// Whether a signal that stops the run has come.
bool Signalled();
// The signals that stop a run.
sigset_t StopSignals();

}  // namespace call_watch
