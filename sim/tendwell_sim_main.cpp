// tendwell-sim: runs a world script without a window, through the same script
// host and the same per-frame calls and reads as the viewer, and prints a CSV
// trace of the world, a summary of the run, or the contract checker's verdict.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "script/script_host.h"
#include "sim/script_calls.h"
#include "sim/sim_options.h"
#include "sim/world_checker.h"
#include "sim/world_run.h"

namespace {

// Standard output carries the runner's results alone. The script's printing
// goes to standard error, or for the checker into a file of its own, where it
// is counted.
struct Streams {
  std::FILE* results = nullptr;
  std::FILE* captured = nullptr;
};

Streams SplitOutput(bool capture) {
  Streams streams;
  std::fflush(stdout);
  const int resultsFd = dup(STDOUT_FILENO);
  streams.results = resultsFd >= 0 ? fdopen(resultsFd, "w") : nullptr;
  if (streams.results == nullptr) FailRun("cannot set up standard output");
  if (capture) {
    streams.captured = std::tmpfile();
    if (streams.captured == nullptr || dup2(fileno(streams.captured), STDOUT_FILENO) < 0) {
      FailRun("cannot set aside the script's printing");
    }
  } else if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    FailRun("cannot send the script's printing to standard error");
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  return streams;
}

long CountCapturedLines(std::FILE* captured) {
  std::fflush(stdout);
  long lines = 0;
  char buffer[4096];
  off_t offset = 0;
  ssize_t count;
  while ((count = pread(fileno(captured), buffer, sizeof buffer, offset)) > 0) {
    for (ssize_t i = 0; i < count; ++i) lines += buffer[i] == '\n';
    offset += count;
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  SimOptions options;
  if (const int code = ParseSimOptions(argc, argv, options); code != 0) return code;
  if (options.help) {
    std::fputs(kSimUsage, stdout);
    return 0;
  }

  const Streams streams = SplitOutput(options.mode == SimMode::kCheck);
  ScriptCalls calls;
  ScriptHost host(calls.Box(), options.script.c_str());
  // The reads below are checked first; a read that still fails (a
  // metamethod's error) names its error instead of exiting silently.
  host.SetPanicPrinting(true);

  if (auto problem = ApplySettings(host, options)) {
    std::fprintf(stderr, "tendwell-sim: %s\n", problem->c_str());
    return 2;
  }
  if (auto missing = FindMissingFunction(host, options)) FailRun(*missing);

  if (options.mode == SimMode::kCheck) {
    return RunCheck(host, calls, options, streams.results,
                    [&] { return CountCapturedLines(streams.captured); });
  }
  const auto failure = options.mode == SimMode::kTrace
                           ? RunTrace(host, calls, options, streams.results)
                           : RunSummaryOnly(host, calls, options, streams.results);
  if (failure) FailRun(*failure);
  if (std::fflush(streams.results) != 0) FailRun("cannot write standard output");
  return 0;
}
