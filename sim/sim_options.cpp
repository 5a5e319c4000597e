/*
 * Turns tendwell-sim's arguments into a SimOptions by looking each one up in a table of rules;
 * each rule says whether a value follows, which modes it fits and how it writes its value. Parsing
 * stops at the first problem, which UsageError prints as one line with exit code 2. Mode fit is
 * checked only after every argument is read, since the mode flag may come last. Then the default
 * script is resolved, limits that involve several options are checked, and placements get their
 * frame numbers and are sorted by time.
 */
#include "sim/sim_options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "script/script_host.h"
#include "script/world_contract.h"
#include "script/near_names.h"
#include "script/shown_text.h"
#include "sim/runner_paths.h"

// Printed whole only for --help; a bad option prints one line instead, through UsageError.
const char kSimUsage[] =
    "usage: tendwell-sim [--script PATH] [--seconds S] [--dt DT] [--every N]\n"
    "                    [--place KIND@X,Z[@T]]... [--set NAME=VALUE]...\n"
    "                    [--seed N]\n"
    "       tendwell-sim --summary|--summary-csv [--goals CODES] [--script PATH]\n"
    "                    [--seconds S] [--dt DT] [--place ...]... [--set ...]...\n"
    "                    [--seed N] [--trace-file PATH [--every N]]\n"
    "       tendwell-sim --check [--script PATH] [--seconds S] [--seed N] [--set ...]...\n"
    "       tendwell-sim --explain|--explain=plans [--script PATH] [--seconds S] [--dt DT]\n"
    "                    [--place ...]...\n"
    "                    [--set ...]...\n"
    "Runs a world script through the viewer's script host, without a window.\n"
    "  --script PATH   world script (default Data/Scripts/AgentWorld.lua; from a\n"
    "                  folder without Data/Scripts, the repository's default world,\n"
    "                  or the installed one's for an installed runner)\n"
    "  --seconds S     simulated time (default 60). Frames run up to the last one\n"
    "                  that starts before S, so the run can end up to one frame\n"
    "                  after S: --seconds 1 --dt 0.3 runs 4 frames, to t = 1.2\n"
    "                  (--check: at most 100000)\n"
    "  --dt DT         frame time passed to Update (default 1/60)\n"
    "  --every N       a trace row every N frames (default 30) and one for the\n"
    "                  last frame; a row's t is the time at the end of its frame,\n"
    "                  so the last row's t is the end of the run\n"
    "  --place KIND@X,Z[@T]\n"
    "                  call AddFood, AddWater, AddCaffeine or AddWall (KIND food,\n"
    "                  water, caffeine, wall) with X, Z between two frames, before\n"
    "                  the Update of the frame under way at simulated time T\n"
    "                  (default 0, at most S; at S itself, before the last frame's)\n"
    "  --set NAME=VALUE\n"
    "                  set the script's global NAME, which must hold a number, to\n"
    "                  the number VALUE after the script has loaded and before\n"
    "                  the first Update\n"
    "  --summary       print, instead of the trace, a table at the end: the share\n"
    "                  of time in each playerState; each need's min, mean and max\n"
    "                  and how often it reached 1 from below; goal switches per\n"
    "                  minute (frames whose playerState is a goal and differs\n"
    "                  from the previous frame's, which was a goal too); cells\n"
    "                  walked (moves of the agent's nearest cell centre, each\n"
    "                  counted by the larger of its x and z steps)\n"
    "  --summary-csv   the same as one CSV row under its header line\n"
    "  --goals CODES   the playerState codes that are goals (default 5,6,7)\n"
    "  --check         check the contract instead: random placements of all four\n"
    "                  kinds and random frame times, every global checked after\n"
    "                  every frame. The first breach ends the run with one line\n"
    "                  and exit code 1; a clean run prints its warnings and a\n"
    "                  one-line verdict\n"
    "  --seed N        seeds the world's math.random before the script loads, as\n"
    "                  math.randomseed(N) would (the C library's srand(N)), and\n"
    "                  the checker's own placements and frame times; N is a whole\n"
    "                  number from 1 to 4294967295. The same seed gives the same\n"
    "                  run on this machine (math.random is the C library's, so\n"
    "                  another machine may differ; the checker's part does not).\n"
    "                  Without it the world's math.random is left as it is, and\n"
    "                  the checker uses seed 1\n"
    "  --trace-file PATH\n"
    "                  with --summary or --summary-csv: also write the trace to\n"
    "                  PATH, a row every --every frames and one for the last.\n"
    "                  It is written beside PATH and takes its name at the\n"
    "                  run's end, or where the world failed; a run stopped by\n"
    "                  a signal or a full disk leaves PATH as it was (a\n"
    "                  device, such as /dev/stdout, is written as it goes)\n"
    "  --explain       print, instead of the trace, a line T: TEXT whenever the\n"
    "                  world's string global explain changes (T the time at the\n"
    "                  end of the frame); a world that never sets one is an error\n"
    "  --explain=plans the same, and after a line, whenever the world's string\n"
    "                  global explainPlans changes, its lines indented: the\n"
    "                  plans weighed at a decision (explainPlans is set to the\n"
    "                  empty string before the first Update, to ask for them)\n"
    "  --stop-when NAME\n"
    "                  end the run after the first frame at which the world's\n"
    "                  metrics.NAME is not 0 (a world also ends its run by\n"
    "                  setting its global done to true); the summary then has\n"
    "                  a column stopped_at, the time at that frame's end\n"
    "  --load-only     load the world and apply every option (settings, the\n"
    "                  functions that placements need), then end: exit code 0\n"
    "                  when the run could start. Tools check a run's options\n"
    "                  with it before they start many\n"
    "  --budget S      processor seconds that the world's load, one Update or one\n"
    "                  placement may take (default 5); past it the run ends with\n"
    "                  exit code 1, naming the frame, the time and the world's line\n"
    "A world may publish numbers of its own in a global table metrics (names to\n"
    "numbers, every name set at load): the trace and the summary get a column for\n"
    "each, its value on the row's frame or the last.\n"
    "A run that fails prints, after its error, a line watch: COMMAND that opens it\n"
    "in the viewer (tendwell --dt DT with the same script, seed, settings and\n"
    "placements), which passes through the same states.\n"
    "The trace, the summary and the checker's verdict go to standard output; the\n"
    "script's own printing and every error to standard error (--check counts the\n"
    "script's printing and leaves it out). Exit codes: 0 done, 1 the script\n"
    "failed, broke the contract or ended the process itself, or the results\n"
    "could not be written, 2 bad options, 128+N stopped by signal N (130 SIGINT,\n"
    "143 SIGTERM, 129 SIGHUP, ...; whenever it comes: a stopped run never ends\n"
    "with 0).\n";

namespace {

// More frames than this is almost certainly a mistyped --dt.
constexpr double kMaxFrames = 1e8;
// The checker's frame times average about 1/20 s, and its replay line names
// every placement: a day and more of simulated time is a mistyped --seconds.
constexpr double kMaxCheckSeconds = 1e5;
// A frame that starts this close to S counts as starting at S.
constexpr double kFrameSlack = 1e-9;

// Which modes an option belongs to.
enum ModeBits : unsigned {
  // One bit per mode, for an OptionRule's modes mask; --summary and --summary-csv share
  // kSummaryBit, so every option fits both alike.
  kTraceBit = 1,
  kSummaryBit = 2,
  kCheckBit = 4,
  kExplainBit = 8,
  kAnyMode = kTraceBit | kSummaryBit | kCheckBit | kExplainBit,
};

unsigned BitOf(SimMode mode) {
  switch (mode) {
    case SimMode::kTrace: return kTraceBit;
    case SimMode::kSummary:
    case SimMode::kSummaryCsv: return kSummaryBit;
    case SimMode::kCheck: return kCheckBit;
    case SimMode::kExplain: return kExplainBit;
  }
  // Reached only for a value outside the listed enumerators, which keeps every path returning a
  // mask.
  return kTraceBit;
}

// Applies an option's value; returns the problem, or nothing when it is fine.
using Apply = OptionProblem (*)(std::string_view value, SimOptions& options);

// kTrace is the default, so the first mode flag always replaces it, and repeating the same flag is
// accepted; two different flags are refused, e.g. --summary then --check, or --summary then
// --summary-csv.
OptionProblem SetMode(SimOptions& options, SimMode mode) {
  if (options.mode != SimMode::kTrace && options.mode != mode) {
    return "--summary, --summary-csv, --check and --explain each ask for a different run: give one";
  }
  options.mode = mode;
  return std::nullopt;
}

// A problem of the runner's own, with the value it was given (on one line
// and short, however it was given).
OptionProblem Refuse(const char* why, std::string_view value) { return std::string(why) + ": '" + ShownText(value) + "'"; }

// takesValue makes the parse loop consume the next argument as the value; modes is a ModeBits mask
// checked once the mode is final.
struct OptionRule {
  std::string_view name;
  bool takesValue;
  unsigned modes;
  Apply apply;
};

// Names match whole arguments only, so --explain=plans is a flag of its own and --seconds=5 is an
// unknown option.
constexpr OptionRule kOptions[] = {
    {"--script", true, kAnyMode,
     [](std::string_view value, SimOptions& o) -> OptionProblem {
       o.script = value;
       return std::nullopt;
     }},
    {"--seconds", true, kAnyMode,
     [](std::string_view value, SimOptions& o) -> OptionProblem {
       // Zero or a negative time is refused here; a tiny one still runs one frame, by FrameCount's
       // floor of 1.
       if (ParseNumber(value, o.seconds) && o.seconds > 0.0) return std::nullopt;
       return Refuse("--seconds needs a number above 0", value);
     }},
    {"--dt", true, kTraceBit | kSummaryBit | kExplainBit,
     [](std::string_view value, SimOptions& o) -> OptionProblem {
       return ParseFrameTime(value, o.dt);
     }},
    {"--every", true, kTraceBit | kSummaryBit,
     [](std::string_view value, SimOptions& o) -> OptionProblem {
       double every = 0.0;
       // The value must be whole and from 1 to 1e9, so the cast to long below is exact: 30 gives
       // 30, while 2.5 or 0 are refused, and a NaN fails too because it never equals its floor.
       if (!ParseNumber(value, every) || every < 1.0 || every != std::floor(every) || every > 1e9) {
         return Refuse("--every needs a whole number of at least 1", value);
       }
       o.every = static_cast<long>(every);
       return std::nullopt;
     }},
    {"--place", true, kTraceBit | kSummaryBit | kExplainBit,
     [](std::string_view value, SimOptions& o) -> OptionProblem {
       Placement placement;
       if (auto problem = ParsePlacement(value, placement)) return problem;
       // Appended in command-line order; ParseSimOptions later fills each one's frame and sorts
       // them by time.
       o.placements.push_back(placement);
       return std::nullopt;
     }},
    {"--set", true, kAnyMode,
     [](std::string_view value, SimOptions& o) -> OptionProblem {
       Setting setting;
       if (auto problem = ParseSetting(value, setting)) return problem;
       // Every --set is kept, a repeated NAME included, in the order given.
       o.settings.push_back(setting);
       return std::nullopt;
     }},
    {"--goals", true, kSummaryBit,
     [](std::string_view value, SimOptions& o) -> OptionProblem {
       // The defaults are dropped first, so the list given replaces them, and a second --goals
       // replaces the first.
       o.goals.clear();
       while (true) {
         const std::size_t comma = value.find(',');
         double code = 0.0;
         // substr(0, npos) takes the rest, so the last code needs no comma: 5,6,7 is read as 5,
         // then 6, then 7.
         if (!ParseNumber(value.substr(0, comma), code)) return Refuse("--goals needs numbers separated by commas", value);
         o.goals.push_back(code);
         if (comma == std::string_view::npos) return std::nullopt;
         value = value.substr(comma + 1);
       }
     }},
    {"--seed", true, kAnyMode,
     [](std::string_view value, SimOptions& o) -> OptionProblem {
       if (auto problem = ParseSeed(value, o.seed)) return problem;
       // Needed because seed already holds 1 without the option; only this flag tells a given 1
       // from the default.
       o.seedGiven = true;
       return std::nullopt;
     }},
    {"--trace-file", true, kSummaryBit,
     [](std::string_view value, SimOptions& o) -> OptionProblem {
       if (value.empty()) return Refuse("--trace-file needs a path", value);
       o.traceFile = value;
       return std::nullopt;
     }},
    {"--stop-when", true, kTraceBit | kSummaryBit | kExplainBit,
     [](std::string_view value, SimOptions& o) -> OptionProblem {
       if (value.empty()) return Refuse("--stop-when needs the name of a metric of the world's", value);
       o.stopWhen = value;
       return std::nullopt;
     }},
    {"--budget", true, kAnyMode,
     [](std::string_view value, SimOptions& o) -> OptionProblem {
       if (ParseNumber(value, o.budget) && o.budget > 0.0) return std::nullopt;
       return Refuse("--budget needs a number of seconds above 0", value);
     }},
    {"--load-only", false, kAnyMode,
     [](std::string_view, SimOptions& o) -> OptionProblem {
       o.loadOnly = true;
       return std::nullopt;
     }},
    {"--summary", false, kAnyMode,
     [](std::string_view, SimOptions& o) { return SetMode(o, SimMode::kSummary); }},
    {"--summary-csv", false, kAnyMode,
     [](std::string_view, SimOptions& o) { return SetMode(o, SimMode::kSummaryCsv); }},
    {"--check", false, kAnyMode,
     [](std::string_view, SimOptions& o) { return SetMode(o, SimMode::kCheck); }},
    {"--explain", false, kAnyMode,
     [](std::string_view, SimOptions& o) { return SetMode(o, SimMode::kExplain); }},
    {"--explain=plans", false, kAnyMode,
     [](std::string_view, SimOptions& o) {
       // Set before SetMode; if SetMode refuses, parsing ends with exit code 2, so the flag is
       // never used.
       o.explainPlans = true;
       return SetMode(o, SimMode::kExplain);
     }},
};

const char* ModeName(SimMode mode) {
  switch (mode) {
    // The trace has no flag of its own, so the message names it in words.
    case SimMode::kTrace: return "the trace";
    case SimMode::kSummary: return "--summary";
    case SimMode::kSummaryCsv: return "--summary-csv";
    case SimMode::kCheck: return "--check";
    case SimMode::kExplain: return "--explain";
  }
  return "";
}

// The problem and where the options are described, not the whole usage: the
// one line that matters stays on the screen.
int UsageError(const std::string& problem) {
  // Returns 2, the exit code the usage gives for bad options.
  std::fprintf(stderr, "tendwell-sim: %s\ntendwell-sim --help lists the options.\n", problem.c_str());
  return 2;
}

}  // namespace

// Counts frames as ceil(seconds / dt) with kFrameSlack taken off: --seconds 1 --dt 0.3 gives
// ceil(3.33) = 4 frames, and --dt 0.25 gives 4, with the slack keeping it 4 when rounding lifts
// the quotient just above 4. std::max keeps one frame when the quotient is below the slack.
long FrameCount(const SimOptions& options) {
  // The first frame starts at 0, before any S.
  return std::max(1L, static_cast<long>(std::ceil(options.seconds / options.dt - kFrameSlack)));
}

int ParseSimOptions(int argc, char** argv, SimOptions& options) {
  // Set first, so a later --script overrides it; the fallback for a missing folder is decided
  // after the loop.
  options.script = kWorldScriptPath;
  std::vector<const OptionRule*> given;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    // Returns at once: the arguments after it are not read or checked, while an error in those
    // before it has already ended the parse.
    if (name == "-h" || name == "--help") {
      options.help = true;
      return 0;
    }
    const OptionRule* option = std::find_if(std::begin(kOptions), std::end(kOptions),
                                            [&](const OptionRule& o) { return o.name == name; });
    if (option == std::end(kOptions)) {
      // Every accepted name, --help included, goes to UnknownOption to build the message.
      std::vector<std::string> names{"--help"};
      for (const OptionRule& o : kOptions) names.emplace_back(o.name);
      return UsageError(UnknownOption(name, names));
    }
    std::string_view value;
    if (option->takesValue) {
      if (i + 1 >= argc) return UsageError(std::string(name) + " needs a value");
      // The next argument is taken whatever it holds: --script --seed sets the script to the text
      // --seed.
      value = argv[++i];
    }
    if (auto problem = option->apply(value, options)) return UsageError(*problem);
    // Kept, repeats included, for the mode check and the given-or-default tests below.
    given.push_back(option);
  }
  // Checked once the mode is known, wherever it was given.
  for (const OptionRule* option : given) {
    // Done here and not in the loop, since a mode flag may follow the options it allows: --goals 5
    // --summary passes, while --goals 5 alone is refused as not going with the trace.
    if ((option->modes & BitOf(options.mode)) == 0) {
      return UsageError(std::string(option->name) + " does not go with " + ModeName(options.mode));
    }
  }
  // Typed in another folder, the guide's commands run the repository's (or
  // the installed tree's) default world; a folder of the viewer's own layout
  // keeps its own, or its error when the script is missing there.
  const bool scriptGiven =
      std::any_of(given.begin(), given.end(), [](const OptionRule* o) { return o->name == "--script"; });
  // With an error_code, exists does not throw; a folder that cannot be checked counts as missing
  // and gets the fallback.
  std::error_code ignored;
  if (!scriptGiven && !std::filesystem::exists(std::filesystem::path(kWorldScriptPath).parent_path(), ignored)) {
    options.script = DefaultWorldDir() + "/AgentWorld.lua";
  }
  const bool everyGiven =
      std::any_of(given.begin(), given.end(), [](const OptionRule* o) { return o->name == "--every"; });
  // The rule table allows --every with the summary modes, but there it only shapes the trace file,
  // so without --trace-file it is refused.
  if (everyGiven && options.mode != SimMode::kTrace && options.traceFile.empty()) {
    return UsageError("--every goes with the trace or --trace-file");
  }
  // --check takes no --dt and picks its own frame times, so it is bounded by --seconds below
  // instead of by frame count.
  if (options.mode != SimMode::kCheck && options.seconds / options.dt > kMaxFrames) {
    return UsageError("--seconds / --dt is too many frames");
  }
  if (options.mode == SimMode::kCheck && options.seconds > kMaxCheckSeconds) {
    return UsageError("--seconds for --check is at most " + std::to_string(static_cast<long>(kMaxCheckSeconds)));
  }
  // Computed only after the limits, so FrameAt gets a bounded count.
  const long frames = FrameCount(options);
  for (Placement& placement : options.placements) {
    // A time equal to --seconds is allowed; only one after the end is refused.
    if (placement.time > options.seconds) {
      return UsageError("a placement's time is after the end of the run");
    }
    placement.frame = FrameAt(placement.time, options.dt, frames);
  }
  // stable_sort keeps placements with equal times in command-line order, which is then the order
  // they are made.
  std::stable_sort(options.placements.begin(), options.placements.end(),
                   [](const Placement& a, const Placement& b) { return a.time < b.time; });
  return 0;
}
