#include "sim/world_checker.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "script/world_check.h"
#include "script/world_metrics.h"
#include "script/world_contract.h"
#include "sim/call_watch.h"
#include "script/world_names.h"
#include "sim/runner_paths.h"
#include "sim/shell_word.h"
#include "sim/split_mix.h"

namespace {

// What the viewer shows as wrong without breaking: needs outside this range,
// positions off the floor, an agent inside a wall, a world standing still.
constexpr double kNeedLow = 0.0;
constexpr double kNeedHigh = 1.5;
constexpr double kFloorLow = 0.5;
constexpr double kFloorHigh = 20.5;
// Half the agent's box (0.95) and half a wall's (0.9): closer than this on
// both axes, the two boxes overlap on screen.
constexpr double kAgentInWall = 0.925;
constexpr double kStillSeconds = 30.0;

// How often each frame brings a placement, and a burst of the same one again.
constexpr double kPlacementChance = 1.0 / 15.0;
constexpr double kBurstChance = 1.0 / 150.0;

// Frame times: mostly ordinary, some tiny (0 included, as a clock that did not
// tick gives), some long, like a window being dragged; the first spans start-up.
constexpr double kTinyChance = 0.08;
constexpr double kLongChance = 0.02;

// What a placement may aim at besides the agent.
constexpr WorldPoint WorldValues::*kFixtures[] = {&WorldValues::fridge, &WorldValues::sink,
                                                 &WorldValues::bed};

struct Made {
  const PlacementFunction* kind;
  double x;
  double z;
  double time;
};

struct Warning {
  std::string text;
  long frame;
  double time;
  long count;
};

std::string Format(const char* format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return text;
}

bool OffFloor(const WorldPoint& p) {
  return !(p.x >= kFloorLow && p.x <= kFloorHigh && p.z >= kFloorLow && p.z <= kFloorHigh);
}

class Checker {
public:
  Checker(ScriptHost& host, ScriptCalls& calls, const SimOptions& options)
      : host(host), calls(calls), options(options), random(options.seed) {}

  // The breach, or nothing once options.seconds have run.
  std::optional<std::string> Run();
  void Report(ResultStream& out, long printedLines) const;

private:
  std::optional<std::string> Place();
  double NextFrameTime();
  WorldPoint PickPoint();
  void Warn(const std::string& key, const std::string& text);
  void LookForWarnings();
  std::string Breach(const std::string& what) const;

  ScriptHost& host;
  ScriptCalls& calls;
  const SimOptions& options;
  SplitMix random;

  long frame = 0;
  double time = 0.0;
  double dt = 0.0;
  std::vector<Made> made;
  WorldValues values;
  WorldValues previous;
  std::vector<Metric> declared;  // the world's metrics once it loaded
  std::vector<Metric> metrics;
  double stillSince = 0.0;
  bool stillWarned = false;
  std::map<std::string, Warning> warnings;
};

std::optional<std::string> Checker::Run() {
  ReadMetrics(host, declared);  // held to the rules before the run began
  // The globals may first be set by the first Update, so placements, which
  // aim at the fixtures and the agent, start after it.
  while (time < options.seconds) {
    ++frame;
    dt = 0.0;
    call_watch::AtFrame(frame, time, dt);
    if (frame > 1) {
      if (auto failure = Place()) return Breach(*failure);
    }
    dt = NextFrameTime();
    call_watch::AtFrame(frame, time, dt);
    if (auto failure = calls.Call(host, kUpdateFunction, dt, 0.0)) return Breach(*failure);
    // The viewer's twelve reads, each global once, as a frame makes them.
    if (auto breach = InspectWorld(host, CheckDepth::kFullContract, &values)) {
      return Breach(*breach + (calls.state != nullptr ? MisspeltContractGlobals(calls.state) : ""));
    }
    if (auto breach = ReadMetrics(host, metrics, &declared)) return Breach(*breach);
    LookForWarnings();
    time += dt;
  }
  return std::nullopt;
}

std::optional<std::string> Checker::Place() {
  int count = random.Chance(kPlacementChance) ? 1 : 0;
  const bool burst = random.Chance(kBurstChance);
  if (burst) count = 2 + random.Below(3);
  for (int i = 0; i < count; ++i) {
    Made placement{};
    if (burst && i > 0) {
      placement = made.back();
    } else {
      placement.kind = &kPlacementFunctions[random.Below(4)];
      const WorldPoint point = PickPoint();
      placement.x = point.x;
      placement.z = point.z;
    }
    placement.time = time;
    made.push_back(placement);
    if (auto failure = calls.Call(host, placement.kind->function, placement.x, placement.z)) return failure;
  }
  return std::nullopt;
}

// Points as the viewer passes them (the picked point + 0.5, so a cell's
// whole-number centre i arrives as a number in [i, i + 1)), in sixteenths so
// that the replay's --place text is exact.
WorldPoint Checker::PickPoint() {
  const auto onFloor = [&] { return 1 + random.Below(20) + random.Below(16) / 16.0; };
  const auto offFloor = [&] {
    constexpr double kOff[] = {-3.5, 0.0, 0.5, 0.9375, 21.0, 21.5, 40.0, -1e6, 1e7};
    return kOff[random.Below(static_cast<int>(std::size(kOff)))];
  };
  const int spot = random.Below(100);
  if (spot < 35) return {onFloor(), onFloor()};
  if (spot < 45) {  // a cell's edge: exactly a whole number
    return {std::floor(onFloor()), std::floor(onFloor())};
  }
  if (spot < 55) {  // on a fixture
    const WorldPoint& fixture = values.*kFixtures[random.Below(3)];
    return {fixture.x + 0.5, fixture.z + 0.5};
  }
  if (spot < 70) {  // on the agent, wherever it is between cells
    return {values.player.x + 0.5, values.player.z + 0.5};
  }
  if (spot < 85) {
    switch (random.Below(3)) {
      case 0: return {offFloor(), onFloor()};
      case 1: return {onFloor(), offFloor()};
      default: return {offFloor(), offFloor()};
    }
  }
  // Again on the cell of the last placement, whatever its kind.
  if (made.empty()) return {onFloor(), onFloor()};
  return {made.back().x, made.back().z};
}

double Checker::NextFrameTime() {
  if (frame == 1) return random.Between(0.5, 3.0);
  const double r = random.Unit();
  if (r < kTinyChance) return random.Chance(0.25) ? 0.0 : random.Between(1e-6, 1e-3);
  if (r < 1.0 - kLongChance) return random.Between(1.0 / 240.0, 1.0 / 20.0);
  return random.Between(0.1, 3.0);
}

void Checker::Warn(const std::string& key, const std::string& text) {
  auto [at, added] = warnings.try_emplace(key, Warning{text, frame, time, 0});
  ++at->second.count;
}

void Checker::LookForWarnings() {
  for (const WorldGlobal& global : kWorldGlobals) {
    const char* name = global.name;
    if (global.shape == GlobalShape::kNumber && global.number != &Needs::playerState) {
      const double need = values.needs.*global.number;
      if (need < kNeedLow || need > kNeedHigh) {
        Warn(name, Format("%s is %.6g, outside %g to %g", name, need, kNeedLow, kNeedHigh));
      }
    } else if (global.shape == GlobalShape::kList) {
      const std::vector<WorldPoint>& list = values.*global.listValues;
      for (std::size_t i = 0; i < list.size(); ++i) {
        const WorldPoint& p = list[i];
        if (!OffFloor(p)) continue;
        Warn(std::string("off ") + name,
             Format("%s[%zu] at (%.6g, %.6g) is off the floor", name, i + 1, p.x, p.z));
        break;
      }
    } else if (global.shape == GlobalShape::kPair) {
      const WorldPoint& p = values.*global.pairValue;
      if (OffFloor(p)) Warn(std::string("off ") + name, Format("%s at (%.6g, %.6g) is off the floor", name, p.x, p.z));
    }
  }
  const WorldPoint& agent = values.player;
  const auto& walls = values.walls;
  for (std::size_t i = 0; i < walls.size(); ++i) {
    if (std::fabs(walls[i].x - agent.x) < kAgentInWall && std::fabs(walls[i].z - agent.z) < kAgentInWall) {
      Warn("in wall", Format("the agent at (%.6g, %.6g) stands in the wall %s[%zu] at (%.6g, %.6g)", agent.x,
                             agent.z, GlobalName(&WorldValues::walls), i + 1, walls[i].x, walls[i].z));
      break;
    }
  }
  if (frame == 1 || values != previous) {
    previous = values;
    stillSince = time;
    stillWarned = false;
  } else if (!stillWarned && time - stillSince >= kStillSeconds) {
    stillWarned = true;
    Warn("still", Format("nothing the viewer reads changed for %g s, from t=%.4g s", kStillSeconds, stillSince));
  }
}

// One line for the breach, then the command that replays it, on a line of
// its own so that it can be pasted as it is, then the placements before it as
// options for the trace runner.
std::string Checker::Breach(const std::string& what) const {
  std::string text = Format("check failed at frame %ld (t=%.4f s, dt=%.6g s): ", frame, time, dt) + what;
  text += "\nreplay: " + ReplayCommand(options);
  if (made.empty()) {
    text += "\nno placements before it";
  } else {
    text += Format("\n%zu placements before it, as trace options:", made.size());
    for (const Made& m : made) text += Format(" --place %.*s@%.9g,%.9g@%.6g", static_cast<int>(m.kind->kind.size()),
                                              m.kind->kind.data(), m.x, m.z, m.time);
  }
  // The checker's frame times are its own random ones: the viewer replays
  // the placements at their times, at its own frame times.
  SimOptions watch = options;
  watch.placements.clear();
  for (const Made& m : made) {
    Placement placement;
    placement.function = m.kind->function;
    placement.x = m.x;
    placement.z = m.z;
    placement.time = m.time;
    watch.placements.push_back(placement);
  }
  text += "\nwatch, with the viewer's own frame times: " + WatchCommand(watch, true);
  return text;
}

void Checker::Report(ResultStream& out, long printedLines) const {
  std::vector<const Warning*> ordered;
  for (const auto& entry : warnings) ordered.push_back(&entry.second);
  std::sort(ordered.begin(), ordered.end(), [](const Warning* a, const Warning* b) { return a->frame < b->frame; });
  for (const Warning* w : ordered) {
    out.Print("warning: frame %ld (t=%.4f s): %s", w->frame, w->time, w->text.c_str());
    if (w->count > 1) out.Print(" (and in %ld more frames)", w->count - 1);
    out.Print("\n");
  }
  std::size_t count = ordered.size();
  if (printedLines * 2 >= frame) {
    out.Print("warning: the script printed %ld lines in %ld frames; printing in every Update slows "
              "the viewer\n", printedLines, frame);
    ++count;
  }
  out.Print("tendwell-sim: check passed: %s, seed %llu, %.4g s in %ld frames, %zu placements, %zu %s\n",
            ShellWord(options.script).c_str(), static_cast<unsigned long long>(options.seed), time, frame, made.size(),
            count, count == 1 ? "warning" : "warnings");
}

}  // namespace

int RunCheck(ScriptHost& host, ScriptCalls& calls, const SimOptions& options, ResultStream& out,
             const std::function<long()>& printedLines) {
  Checker checker(host, calls, options);
  if (auto breach = checker.Run()) {
    std::fprintf(stderr, "tendwell-sim: %s\n", breach->c_str());
    return 1;
  }
  checker.Report(out, printedLines());
  out.Flush();
  return 0;
}
