#pragma once
// The contract checker: a world under random placements and frame times,
// every global it owes the viewer checked after every frame.

#include <cstdio>
#include <functional>

#include "sim/result_stream.h"
#include "sim/script_calls.h"
#include "sim/sim_options.h"

// Runs the check for options.seconds of simulated time from options.seed.
// A breach ends it with one line on standard error and returns 1; otherwise
// the warnings and a one-line verdict go to out and it returns 0 (a verdict
// that cannot be written ends the run).
// printedLines counts the lines the script has printed so far.
int RunCheck(ScriptHost& host, ScriptCalls& calls, const SimOptions& options, ResultStream& out,
             const std::function<long()>& printedLines);
