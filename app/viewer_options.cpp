/*
 * ParseViewerOptions walks the arguments, skips GLUT's words, matches each "--" word against
 * kOptions, and hands the following argument to that rule's lambda, which fills ViewerOptions or
 * returns a one-line problem. After the loop, placements are ordered by time and, under a fixed
 * dt, given frame numbers. WorldOptionsGiven then decides whether the world runs under the
 * prelude.
 */
#include "app/viewer_options.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include "script/near_names.h"
#include "script/shown_text.h"

// Printed by the executable for -h or --help.
const char kViewerUsage[] =
    "usage: tendwell [--script PATH] [--set NAME=VALUE]... [--seed N] [--speed K]\n"
    "                [--dt DT] [--place KIND@X,Z[@T]]...\n"
    "Opens a world in the viewer, from the working folder, where Data/ is (an\n"
    "installed viewer: from any folder, with the images of its installed tree,\n"
    "and its default world where the folder has no Data/Scripts).\n"
    "  --script PATH   the world script (default Data/Scripts/AgentWorld.lua);\n"
    "                  its folder, its lib/ and Data/Scripts are on package.path\n"
    "  --set NAME=VALUE\n"
    "                  set the world's number global NAME to VALUE after it has\n"
    "                  loaded and before the first Update\n"
    "  --seed N        seed the world's math.random before it loads (1 to 4294967295)\n"
    "  --speed K       K Updates for every drawn frame (0.5: one every other frame)\n"
    "  --dt DT         every Update advances the world by DT seconds instead of the\n"
    "                  frame's real time, so the run is tendwell-sim's with --dt DT\n"
    "  --place KIND@X,Z[@T]\n"
    "                  call AddFood, AddWater, AddCaffeine or AddWall (KIND food,\n"
    "                  water, caffeine, wall) with X, Z before the Update under way\n"
    "                  at simulated time T (default 0), as tendwell-sim does\n"
    "A bad option ends the viewer with exit code 2 before the world loads.\n";

namespace {

// More Updates a frame than this would freeze the window.
constexpr double kMaxSpeed = 1000.0;

using Apply = OptionProblem (*)(std::string_view value, ViewerOptions& options);

// The lambdas capture nothing, so each converts to the Apply function pointer, and that lets the
// table be constexpr.
struct OptionRule {
  std::string_view name;
  Apply apply;
};

constexpr OptionRule kOptions[] = {
    {"--script",
     [](std::string_view value, ViewerOptions& o) -> OptionProblem {
       if (value.empty()) return "--script needs a path";
       // A later --script replaces an earlier one, while repeated --set and --place values
       // accumulate.
       o.script = value;
       return std::nullopt;
     }},
    {"--set",
     [](std::string_view value, ViewerOptions& o) -> OptionProblem {
       Setting setting;
       if (auto problem = ParseSetting(value, setting)) return problem;
       o.settings.push_back(setting);
       return std::nullopt;
     }},
    {"--seed",
     [](std::string_view value, ViewerOptions& o) -> OptionProblem {
       std::uint64_t seed = 0;
       if (auto problem = ParseSeed(value, seed)) return problem;
       o.seed = seed;
       return std::nullopt;
     }},
    {"--speed",
     [](std::string_view value, ViewerOptions& o) -> OptionProblem {
       // For example, "0" and "1001" fail while "0.5" and "1000" pass; a failing value still
       // leaves whatever ParseNumber wrote in o.speed, but the returned problem stops parsing.
       if (ParseNumber(value, o.speed) && o.speed > 0.0 && o.speed <= kMaxSpeed) return std::nullopt;
       return "--speed needs a number above 0 and at most 1000: '" + ShownText(value) + "'";
     }},
    {"--dt",
     [](std::string_view value, ViewerOptions& o) -> OptionProblem {
       double dt = 0.0;
       if (auto problem = ParseFrameTime(value, dt)) return problem;
       o.dt = dt;
       return std::nullopt;
     }},
    {"--place",
     [](std::string_view value, ViewerOptions& o) -> OptionProblem {
       Placement placement;
       if (auto problem = ParsePlacement(value, placement)) return problem;
       o.placements.push_back(placement);
       return std::nullopt;
     }},
};

// GLUT's own options that take a value; the rest of GLUT's take none.
constexpr std::string_view kGlutOptionsWithValue[] = {"-display", "-geometry"};

}  // namespace

bool ViewerOptions::WorldOptionsGiven() const {
  // Speed is compared exactly with 1.0, so an explicit "--speed 1" does not count as a world
  // option, whereas any --dt does.
  return !script.empty() || !settings.empty() || !placements.empty() || seed || dt || speed != 1.0;
}

std::optional<std::string> ParseViewerOptions(const std::vector<std::string>& arguments, ViewerOptions& options) {
  // Starts at 1 to skip the program's name.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string_view word = arguments[i];
    if (std::find(std::begin(kGlutOptionsWithValue), std::end(kGlutOptionsWithValue), word) !=
        std::end(kGlutOptionsWithValue)) {
      // The value is skipped too, so in "-display :1" the ":1" never reaches option matching.
      ++i;
      continue;
    }
    // Returns at once, so the arguments after it are never checked; for example, "--help --bogus"
    // still shows the usage.
    if (word == "-h" || word == "--help") {
      options.help = true;
      return std::nullopt;
    }
    // Single-dash and bare words, such as "-gldebug" or "foo", are passed over without complaint.
    if (word.substr(0, 2) != "--") continue;  // GLUT's, or a word the viewer never read
    const OptionRule* rule = std::find_if(std::begin(kOptions), std::end(kOptions),
                                          [&](const OptionRule& o) { return o.name == word; });
    if (rule == std::end(kOptions)) {
      // The known names, with --help first, go to UnknownOption to build the message.
      std::vector<std::string> names{"--help"};
      for (const OptionRule& o : kOptions) names.emplace_back(o.name);
      return UnknownOption(word, names);
    }
    // For example, a final "--seed" with nothing after it yields "--seed needs a value".
    if (i + 1 >= arguments.size()) return std::string(word) + " needs a value";
    // The next word is taken even if it begins with "--", so "--script --seed" sets the script to
    // "--seed".
    if (auto problem = rule->apply(arguments[++i], options)) return problem;
  }
  // The sort is stable, so placements with equal times keep their command-line order.
  std::stable_sort(options.placements.begin(), options.placements.end(),
                   [](const Placement& a, const Placement& b) { return a.time < b.time; });
  if (options.dt) {
    // Only with --dt is each time turned into a frame number, with LONG_MAX passed as the bound;
    // otherwise the frame stays as ParsePlacement set it.
    for (Placement& placement : options.placements) placement.frame = FrameAt(placement.time, *options.dt, LONG_MAX);
  }
  return std::nullopt;
}
