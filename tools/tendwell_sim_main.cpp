// tendwell-sim: runs a world script without a window, through the same script
// host and the same per-frame calls and reads as the viewer, and prints a CSV
// trace of the world to standard output.

#include <unistd.h>

#include <lua.hpp>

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

constexpr char kTraceHeader[] = "t,hunger,thirst,tired,playerState,playerX,playerZ,food,water,caffeine,walls\n";

// More frames than this is almost certainly a mistyped --dt.
constexpr double kMaxFrames = 1e8;

struct PlaceKind {
  std::string_view kind;
  const char* function;
};

constexpr PlaceKind kPlaceKinds[] = {
    {"food", "AddFood"},
    {"water", "AddWater"},
    {"caffeine", "AddCaffeine"},
    {"wall", "AddWall"},
};

// Read by the viewer's world view and heads-up display, in this order.
constexpr const char* kListGlobals[] = {"foodPos", "waterPos", "caffeinePos", "wallPos"};
constexpr const char* kPairGlobals[] = {"fridgePos", "playerPos", "sinkPos", "bedPos"};
constexpr const char* kNumberGlobals[] = {"hunger", "thirst", "tired", "playerState"};

struct Placement {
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
  const auto found = std::find_if(std::begin(kPlaceKinds), std::end(kPlaceKinds),
                                  [&](const PlaceKind& k) { return k.kind == kind; });
  if (found == std::end(kPlaceKinds)) return false;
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
      return 0;
    }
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
  if (options.seconds / options.dt > kMaxFrames) return UsageError("--seconds / --dt is too many frames");
  for (const Placement& placement : options.placements) {
    if (placement.time > options.seconds) {
      return UsageError("a placement's time is after the end of the run");
    }
  }
  return 0;
}

// The host ends the process with code 1 and no word when a pair or list read
// meets a non-table. Checking the same reads first lets the runner say which
// global broke the contract. The reads are the host's own, so a table whose
// metamethods answer them passes here as it does there.
bool FindBreach(lua_State* state, std::string& message) {
  for (const char* name : kPairGlobals) {
    lua_getglobal(state, name);
    const bool isTable = lua_istable(state, -1);
    const char* type = luaL_typename(state, -1);
    lua_pop(state, 1);
    if (!isTable) {
      message = std::string(name) + " is " + type + ", not a pair table";
      return true;
    }
  }
  for (const char* name : kListGlobals) {
    lua_getglobal(state, name);
    if (!lua_istable(state, -1)) {
      message = std::string(name) + " is " + luaL_typename(state, -1) + ", not a list table";
      lua_pop(state, 1);
      return true;
    }
    lua_getfield(state, -1, "size");
    const double size = std::min(lua_tonumber(state, -1), kMaxFrames);
    lua_pop(state, 1);
    const long count = size >= 1.0 ? static_cast<long>(size) : 0;
    for (long i = 1; i <= count; ++i) {
      lua_pushnumber(state, static_cast<lua_Number>(i));
      lua_gettable(state, -2);
      const bool isTable = lua_istable(state, -1);
      lua_pop(state, 1);
      if (!isTable) {
        message = std::string(name) + "[" + std::to_string(i) + "] is not a pair table (size is " +
                  std::to_string(count) + ")";
        lua_pop(state, 1);
        return true;
      }
    }
    lua_pop(state, 1);
  }
  return false;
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
  std::stable_sort(options.placements.begin(), options.placements.end(),
                   [](const Placement& a, const Placement& b) { return a.time < b.time; });

  // The trace keeps standard output to itself: whatever the script prints
  // goes to standard error instead.
  std::fflush(stdout);
  const int traceFd = dup(STDOUT_FILENO);
  FILE* trace = traceFd >= 0 ? fdopen(traceFd, "w") : nullptr;
  if (trace == nullptr || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) Fail("cannot set up the trace");
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  ScriptHost host([](const char* text) { Fail(text != nullptr ? text : "(error without text)"); },
                  options.script.c_str());
  // A read that still fails past the check below names its error too.
  host.SetPanicPrinting(true);

  std::fputs(kTraceHeader, trace);
  const long frames = static_cast<long>(std::ceil(options.seconds / options.dt - 1e-9));
  std::size_t nextPlacement = 0;
  PositionList lists[4];
  Vec2 pairs[4];
  double numbers[4] = {};
  std::string breach;
  for (long frame = 1; frame <= frames; ++frame) {
    const double start = static_cast<double>(frame - 1) * options.dt;
    while (nextPlacement < options.placements.size() &&
           options.placements[nextPlacement].time <= start + 1e-9) {
      const Placement& placement = options.placements[nextPlacement++];
      host.CallFunction(placement.function, placement.x, placement.z);
    }
    host.CallFunction("Update", options.dt, 0.0);

    if (FindBreach(host.State(), breach)) {
      const std::string text = "frame " + std::to_string(frame) + ": " + breach;
      Fail(text.c_str());
    }
    for (int i = 0; i < 4; ++i) host.GetPositionList(kListGlobals[i], lists[i]);
    for (int i = 0; i < 4; ++i) pairs[i] = host.GetPosition(kPairGlobals[i]);
    for (int i = 0; i < 4; ++i) numbers[i] = host.GetNumber(kNumberGlobals[i]);

    if (frame % options.every != 0) continue;
    const Vec2 player = pairs[1];
    std::fprintf(trace, "%.4f,%.4f,%.4f,%.4f,%g,%.4f,%.4f,%zu,%zu,%zu,%zu\n",
                 static_cast<double>(frame) * options.dt, numbers[0], numbers[1], numbers[2], numbers[3],
                 static_cast<double>(player.x), static_cast<double>(player.z), lists[0].size(),
                 lists[1].size(), lists[2].size(), lists[3].size());
  }
  if (std::fflush(trace) != 0) Fail("cannot write the trace");
  return 0;
}
