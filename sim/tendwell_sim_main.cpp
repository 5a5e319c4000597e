// tendwell-sim: runs a world script without a window, through the same script
// host and the same per-frame calls and reads as the viewer, and prints a CSV
// trace of the world, a summary of the run, or the contract checker's verdict.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "script/script_host.h"
#include "sim/call_watch.h"
#include "sim/result_stream.h"
#include "sim/runner_paths.h"
#include "sim/script_calls.h"
#include "sim/setting_reads.h"
#include "sim/sim_options.h"
#include "sim/world_checker.h"
#include "script/world_setup.h"
#include "sim/world_run.h"

namespace {

// What the script printed under --check: counted as it is written and kept
// nowhere, so a chatty world costs no disk and no memory.
struct PrintedLines {
  long count = 0;
};

ssize_t CountLines(void* cookie, const char* data, size_t size) {
  static_cast<PrintedLines*>(cookie)->count += std::count(data, data + size, '\n');
  return static_cast<ssize_t>(size);
}

// Standard output carries the runner's results alone, through a descriptor of
// its own. The script's printing goes to standard error, or under --check to
// the counter; programs the script starts write into nothing there.
std::FILE* SplitOutput(PrintedLines* counted) {
  std::fflush(stdout);
  if (fcntl(STDOUT_FILENO, F_GETFD) < 0) FailRun("standard output is closed: the results would be lost");
  // A closed standard input or error would otherwise be the number that the
  // next descriptor gets, and the script's printing could land in the
  // results.
  for (const int fd : {STDIN_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", O_RDWR) != fd) FailRun("cannot open /dev/null");
  }
  // Above the standard three, and closed in programs the script starts.
  const int resultsFd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  std::FILE* results = resultsFd >= 0 ? fdopen(resultsFd, "w") : nullptr;
  if (results == nullptr) FailRun("cannot set up standard output");
  if (counted == nullptr) {
    if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) FailRun("cannot send the script's printing to standard error");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return results;
  }
  const int nothing = open("/dev/null", O_WRONLY);
  if (nothing < 0 || dup2(nothing, STDOUT_FILENO) < 0) FailRun("cannot set aside the script's printing");
  close(nothing);
  // The interpreter's print and io.write use the stdout of the time their
  // library is opened, which is after this.
  std::FILE* counter = fopencookie(counted, "w", {nullptr, CountLines, nullptr, nullptr});
  if (counter == nullptr) FailRun("cannot set aside the script's printing");
  stdout = counter;
  return results;
}

// The runner's own memory running out (a world's huge lists, under a
// memory limit) ends the run with one line, not an abort. Exits without
// unwinding: the allocation may be inside a call of the interpreter.
void OutOfMemory() {
  std::fputs("tendwell-sim: out of memory\n", stderr);
  EndRun(1);
}

}  // namespace

int main(int argc, char** argv) {
  std::set_new_handler(OutOfMemory);
  // A file past the size limit (ulimit -f) fails its write, which names the
  // file and ends the run, instead of killing the runner without a word.
  signal(SIGXFSZ, SIG_IGN);
  SimOptions options;
  if (const int code = ParseSimOptions(argc, argv, options); code != 0) return code;
  if (options.help) {
    ResultStream usage(stdout);
    usage.Print("%s", kSimUsage);
    usage.Flush();
    return 0;
  }

  PrintedLines printed;
  const bool check = options.mode == SimMode::kCheck;
  ResultStream results(SplitOutput(check ? &printed : nullptr));
  if (options.seedGiven) SeedWorld(options.seed);
  ScriptCalls calls;
  calls.GuardExits();
  // The load is a call into the world like any other: it gets the budget.
  const auto prepare = [&](lua_State* state) {
    calls.state = state;
    if (auto failure = RunWorldPrelude(state, options.script, DefaultWorldDir())) FailRun(*failure);
    call_watch::Install(state, options.budget);
    call_watch::Enter(nullptr);
  };
  ScriptHost host(calls.Box(options.script), options.script.c_str(), prepare, KeepWorldFrames, calls.Frames());
  call_watch::Leave();
  // The reads are protected; an unprotected error left (the interpreter out
  // of memory between calls) names itself instead of exiting silently.
  host.SetPanicPrinting(true);

  if (auto problem = ApplySettings(host, options.settings)) {
    std::fprintf(stderr, "tendwell-sim: %s\n", problem->c_str());
    EndRun(2);
  }
  if (auto missing = FindMissingFunction(host, calls, options)) FailRun(*missing);
  if (auto problem = CheckMetricsAtLoad(host, options)) {
    std::fprintf(stderr, "tendwell-sim: %s\n", problem->c_str());
    EndRun(problem->rfind("--stop-when", 0) == 0 ? 2 : 1);
  }
  if (options.loadOnly) {
    // The columns a run will have, for a tool to check names against first.
    if (options.mode == SimMode::kSummaryCsv) {
      results.Print("%s\n", LoadedColumns(host).c_str());
      results.Flush();
    }
    EndRun(0);
  }
  SettingReads settingReads;
  settingReads.Watch(calls.state, options.settings);
  // After a whole run only: a run cut short may not have come to the read.
  const auto warnUnread = [&] {
    for (const std::string& line : settingReads.Unread(calls.state)) std::fprintf(stderr, "%s\n", line.c_str());
  };

  if (check) {
    const int code = RunCheck(host, calls, options, results, [&] {
      std::fflush(stdout);
      return printed.count;
    });
    if (code == 0) warnUnread();
    EndRun(code);
  }
  const auto failure = options.mode == SimMode::kTrace     ? RunTrace(host, calls, options, results)
                       : options.mode == SimMode::kExplain ? RunExplain(host, calls, options, results)
                                                           : RunSummaryOnly(host, calls, options, results);
  if (failure) FailRun(*failure + "\nreplay: " + ReplayCommand(options) + "\nwatch: " + WatchCommand(options));
  results.Flush();
  warnUnread();
  EndRun(0);
}
