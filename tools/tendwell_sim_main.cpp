// tendwell-sim: runs a world script without a window, through the same script
// host and the same per-frame calls and reads as the viewer, and prints a CSV
// trace of the world to standard output.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "script/script_host.h"
#include "script/world_contract.h"

namespace {

constexpr char kUsage[] =
    "usage: tendwell-sim [--script PATH] [--seconds S] [--dt DT] [--every N]\n"
    "                    [--place KIND@X,Z[@T]]...\n"
    "  --script PATH   world script (default Data/Scripts/AgentWorld.lua)\n"
    "  --seconds S     simulated time (default 60)\n"
    "  --dt DT         frame time passed to Update (default 1/60)\n"
    "  --every N       print a trace row every N frames (default 30)\n"
    "  --place KIND@X,Z[@T]\n"
    "                  call AddFood, AddWater, AddCaffeine or AddWall (KIND food,\n"
    "                  water, caffeine, wall) with X, Z at simulated time T\n"
    "                  (default 0), before that frame's Update\n"
    "The trace goes to standard output; the script's own printing and every\n"
    "error go to standard error.\n";

// The columns match the order of the fprintf arguments in main.
constexpr char kTraceHeader[] = "t,hunger,thirst,tired,playerState,playerX,playerZ,food,water,caffeine,walls\n";

// More frames than this is almost certainly a mistyped --dt.
constexpr double kMaxFrames = 1e8;

struct Placement {
  // One of the function names from kPlacementFunctions, picked by kind.
  const char* function = nullptr;
  double x = 0.0;
  double z = 0.0;
  double time = 0.0;
};

struct Options {
  std::string script = kWorldScriptPath;
  double seconds = 60.0;
  double dt = 1.0 / 60.0;
  long every = 30;
  std::vector<Placement> placements;
};

bool ParseNumber(std::string_view text, double& out) {
  // The copy ends in a null byte for strtod. Trailing text, overflow, infinities and NaN are
  // rejected: "1.5x" fails and "1e400" fails with ERANGE.
  const std::string copy(text);
  if (copy.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(copy.c_str(), &end);
  if (*end != '\0' || errno == ERANGE || !std::isfinite(value)) return false;
  out = value;
  return true;
}

// KIND@X,Z or KIND@X,Z@T.
bool ParsePlacement(std::string_view text, Placement& out) {
  const std::size_t at = text.find('@');
  if (at == std::string_view::npos) return false;
  const std::string_view kind = text.substr(0, at);
  const auto found =
      std::find_if(std::begin(kPlacementFunctions), std::end(kPlacementFunctions),
                   [&](const PlacementFunction& k) { return k.kind == kind; });
  // The kind must equal a listed kind exactly, so "Food" does not match "food".
  if (found == std::end(kPlacementFunctions)) return false;
  out.function = found->function;

  std::string_view rest = text.substr(at + 1);
  const std::size_t timeAt = rest.find('@');
  out.time = 0.0;
  if (timeAt != std::string_view::npos) {
    if (!ParseNumber(rest.substr(timeAt + 1), out.time) || out.time < 0.0) return false;
    rest = rest.substr(0, timeAt);
  }
  const std::size_t comma = rest.find(',');
  if (comma == std::string_view::npos) return false;
  // Splits at the first comma, so "1,2,3" fails because "2,3" is not a number.
  return ParseNumber(rest.substr(0, comma), out.x) && ParseNumber(rest.substr(comma + 1), out.z);
}

int UsageError(const std::string& problem) {
  std::fprintf(stderr, "tendwell-sim: %s\n%s", problem.c_str(), kUsage);
  return 2;
}

// Returns 0 when the options are complete, else the exit code to end with.
int ParseOptions(int argc, char** argv, Options& options, bool& helpOnly) {
  helpOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "-h" || flag == "--help") {
      helpOnly = true;
      // Help returns at once, and later options go unchecked.
      return 0;
    }
    // Every option other than help takes a value.
    if (i + 1 >= argc) return UsageError(std::string(flag) + " needs a value");
    const std::string_view value = argv[++i];
    if (flag == "--script") {
      options.script = value;
    } else if (flag == "--seconds") {
      if (!ParseNumber(value, options.seconds) || options.seconds <= 0.0) {
        return UsageError("--seconds needs a number above 0");
      }
    } else if (flag == "--dt") {
      if (!ParseNumber(value, options.dt) || options.dt <= 0.0) {
        return UsageError("--dt needs a number above 0");
      }
    } else if (flag == "--every") {
      double every = 0.0;
      // A whole number from 1 to 1e9, so it fits in a long and the frame modulo never divides by
      // zero.
      if (!ParseNumber(value, every) || every < 1.0 || every != std::floor(every) || every > 1e9) {
        return UsageError("--every needs a whole number of at least 1");
      }
      options.every = static_cast<long>(every);
    } else if (flag == "--place") {
      Placement placement;
      if (!ParsePlacement(value, placement)) {
        return UsageError("bad placement '" + std::string(value) + "' (want KIND@X,Z[@T])");
      }
      options.placements.push_back(placement);
    } else {
      return UsageError("unknown option " + std::string(flag));
    }
  }
  // Checked after the loop, so the order of --seconds and --dt does not matter.
  if (options.seconds / options.dt > kMaxFrames) return UsageError("--seconds / --dt is too many frames");
  for (const Placement& placement : options.placements) {
    if (placement.time > options.seconds) {
      return UsageError("a placement's time is after the end of the run");
    }
  }
  return 0;
}

[[noreturn]] void Fail(const char* text) {
  std::fprintf(stderr, "tendwell-sim: %s\n", text);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool helpOnly = false;
  if (const int code = ParseOptions(argc, argv, options, helpOnly); code != 0) return code;
  if (helpOnly) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // A stable sort keeps placements with equal times in command-line order.
  std::stable_sort(options.placements.begin(), options.placements.end(),
                   [](const Placement& a, const Placement& b) { return a.time < b.time; });

  // The trace keeps standard output to itself: whatever the script prints
  // goes to standard error instead.
  std::fflush(stdout);
  // The duplicate keeps the real standard output for the trace; the original descriptor is then
  // pointed at standard error.
  const int traceFd = dup(STDOUT_FILENO);
  FILE* trace = traceFd >= 0 ? fdopen(traceFd, "w") : nullptr;
  if (trace == nullptr || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) Fail("cannot set up the trace");
  // Line buffering keeps the script's lines in step with other error output.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  // Any host error ends the run through Fail, with code 1.
  ScriptHost host([](const char* text) { Fail(text != nullptr ? text : "(error without text)"); },
                  options.script.c_str());
  // The host ends the process with code 1 and no word when a pair or list read
  // meets a non-table; the check before the reads names the global instead,
  // and a read that still fails names its error too.
  host.SetPanicPrinting(true);

  std::fputs(kTraceHeader, trace);
  // The small epsilon stops rounding error adding a frame: 1 / (1/60) gives 60 frames, and 0.1 s
  // at dt 0.03 gives 4.
  const long frames = static_cast<long>(std::ceil(options.seconds / options.dt - 1e-9));
  std::size_t nextPlacement = 0;
  WorldPositions world;
  for (long frame = 1; frame <= frames; ++frame) {
    const double start = static_cast<double>(frame - 1) * options.dt;
    while (nextPlacement < options.placements.size() &&
           options.placements[nextPlacement].time <= start + 1e-9) {
      const Placement& placement = options.placements[nextPlacement++];
      host.CallFunction(placement.function, placement.x, placement.z);
    }
    // Update receives the frame time and 0 as its second argument.
    host.CallFunction(kUpdateFunction, options.dt, 0.0);

    // Checked every frame before the reads, so a breach stops the run with its frame number.
    if (const auto breach = FindContractBreach(host)) {
      const std::string text = "frame " + std::to_string(frame) + ": " + *breach;
      Fail(text.c_str());
    }
    // The reads run on every frame, not only printed ones, so a failing read stops the run at the
    // frame where it happens.
    ReadWorldPositions(host, world);
    const Needs needs = ReadNeeds(host);

    if (frame % options.every != 0) continue;
    // The time printed is the end of the frame.
    std::fprintf(trace, "%.4f,%.4f,%.4f,%.4f,%g,%.4f,%.4f,%zu,%zu,%zu,%zu\n",
                 static_cast<double>(frame) * options.dt, needs.hunger, needs.thirst, needs.tired,
                 needs.playerState, static_cast<double>(world.player.x),
                 static_cast<double>(world.player.z), world.food.size(), world.water.size(),
                 world.caffeine.size(), world.walls.size());
  }
  // A failed flush means trace rows were lost, so the run ends with code 1.
  if (std::fflush(trace) != 0) Fail("cannot write the trace");
  return 0;
}
