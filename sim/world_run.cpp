#include "sim/world_run.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "script/world_check.h"
#include "script/world_contract.h"
#include "sim/call_watch.h"
#include "script/near_names.h"
#include "script/world_names.h"
#include "script/shown_text.h"
#include "sim/result_file.h"
#include "sim/run_summary.h"

extern "C" {
#include <lua.h>
}

namespace {

std::string AtFrame(long frame, const std::string& text) {
  return "frame " + std::to_string(frame) + ": " + text;
}

std::string TraceNumber(double value) {
  char text[32];
  // Four decimals read well for times, needs and positions on the floor;
  // beyond a billion they would only spell out the digits of a huge number.
  std::snprintf(text, sizeof text, std::fabs(value) < 1e9 ? "%.4f" : "%.9g", value);
  return text;
}

// A number global of the world, read raw so that the runner's own read is
// not taken for the world's (see SettingReads); fallback when it is none.
double NumberOr(lua_State* state, const char* name, double fallback) {
  if (state == nullptr) return fallback;
  lua_pushstring(state, name);
  lua_rawget(state, LUA_GLOBALSINDEX);  // the value
  const double value = lua_type(state, -1) == LUA_TNUMBER ? lua_tonumber(state, -1) : fallback;
  lua_pop(state, 1);
  return value;
}

// The world's own urgency curve and comfort level, where it names them as
// the default world does.
Comfort WorldComfort(lua_State* state) {
  Comfort comfort;
  comfort.linear = NumberOr(state, "URGENCY_LINEAR", comfort.linear);
  comfort.level = NumberOr(state, "WANT", comfort.level);
  return comfort;
}

}  // namespace

std::optional<std::string> FindMissingFunction(ScriptHost& host, ScriptCalls& calls,
                                               const SimOptions& options) {
  const auto missing = [&](const char* function) -> std::optional<std::string> {
    if (DefinesFunction(host, function)) return std::nullopt;
    return NoFunction(calls.state, function);
  };
  if (auto problem = missing(kUpdateFunction)) return problem;
  for (const PlacementFunction& kind : kPlacementFunctions) {
    const bool used = options.mode == SimMode::kCheck ||
                      std::any_of(options.placements.begin(), options.placements.end(),
                                  [&](const Placement& p) { return p.function == kind.function; });
    if (!used) continue;
    if (auto problem = missing(kind.function)) {
      return *problem + (options.mode == SimMode::kCheck ? " (the checker places all four kinds)"
                                                         : " (a --place needs it)");
    }
  }
  return std::nullopt;
}

namespace {

// The names of a CSV header line.
std::vector<std::string> SplitHeader(const std::string& header) {
  std::vector<std::string> names;
  for (std::size_t from = 0; from <= header.size();) {
    const std::size_t comma = std::min(header.find(',', from), header.size());
    names.push_back(header.substr(from, comma - from));
    from = comma + 1;
  }
  return names;
}

// The summary's own column names, as a run without frames prints them (no
// state columns).
std::vector<std::string> SummaryColumns() {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  if (out == nullptr) return {};
  RunSummary(std::vector<double>{}, Comfort{}).PrintCsv(out);
  std::fclose(out);
  std::vector<std::string> names = SplitHeader(std::string(text, std::strcspn(text, "\n")));
  std::free(text);
  return names;
}

// The trace's and the summary's own column names, as they are printed, so
// that no metric can take one.
std::vector<std::string> RunnerColumns() {
  std::vector<std::string> names = SummaryColumns();
  const std::vector<std::string> trace = SplitHeader(std::string(kTraceHeader, sizeof kTraceHeader - 2));
  names.insert(names.end(), trace.begin(), trace.end());
  names.push_back("stopped_at");
  return names;
}

std::vector<std::string> MetricNames(const std::vector<Metric>& metrics) {
  std::vector<std::string> names;
  for (const Metric& m : metrics) names.push_back(m.name);
  return names;
}

}  // namespace

std::optional<std::string> CheckMetricsAtLoad(ScriptHost& host, const SimOptions& options) {
  std::vector<Metric> metrics;
  if (auto breach = ReadMetrics(host, metrics)) return "once the world loaded: " + *breach;
  const std::vector<std::string> taken = RunnerColumns();
  for (const Metric& m : metrics) {
    if (std::find(taken.begin(), taken.end(), m.name) != taken.end() || m.name.rfind("state_", 0) == 0) {
      return "metrics." + m.name + " has the name of one of the runner's own columns: give it another";
    }
  }
  if (!options.stopWhen.empty() &&
      std::none_of(metrics.begin(), metrics.end(), [&](const Metric& m) { return m.name == options.stopWhen; })) {
    const auto nearest = NearestName(options.stopWhen, MetricNames(metrics));
    const std::string name = ShownText(options.stopWhen);
    return "--stop-when " + name + ": the world publishes no metric " + name +
           (nearest ? " (did you mean " + *nearest + "?)" : " (its metrics: " + MetricList(metrics) + ")");
  }
  return std::nullopt;
}

std::string LoadedColumns(ScriptHost& host) {
  std::vector<Metric> metrics;
  if (ReadMetrics(host, metrics)) metrics.clear();
  std::string header;
  for (const std::string& name : SummaryColumns()) header += (header.empty() ? "" : ",") + name;
  for (const Metric& m : metrics) header += "," + m.name;
  return header;
}

bool EntriesFrame(const SimOptions& options, long frame, long frames, bool rowFrame) {
  const bool rowsPrinted = options.mode != SimMode::kSummary && options.mode != SimMode::kSummaryCsv;
  return frame == 1 || frame == frames || ((rowsPrinted || !options.traceFile.empty()) && rowFrame);
}

namespace {

// Runs the options' frames, handing each to onFrame; the first failure comes
// back as one line naming the frame. Every frame makes the viewer's reads of
// the needs and the player's position; the lists and the fixtures are read
// on EntriesFrame's frames alone, so a breach among them is found on the
// first of those that has it (--check looks on every frame). onFrame is
// called as its own type, not through a std::function: a small world's
// summary spends a tenth of its runner's time on each frame's handling.
template <typename OnFrame>
std::optional<std::string> RunFrames(ScriptHost& host, ScriptCalls& calls, const SimOptions& options,
                                     OnFrame&& onFrame) {
  const long frames = FrameCount(options);
  std::size_t next = 0;
  WorldPositions world;
  Needs needs;
  std::vector<Metric> declared, metrics;
  if (auto breach = ReadMetrics(host, declared)) return "once the world loaded: " + *breach;
  metrics = declared;
  const auto readMetrics = [&](long frame) -> std::optional<std::string> {
    if (auto breach = ReadMetrics(host, metrics, &declared)) return AtFrame(frame, *breach);
    return std::nullopt;
  };
  const auto readWorld = [&](long frame, CheckDepth depth, bool* done) -> std::optional<std::string> {
    if (auto breach = ReadWorldChecked(host, world, needs, depth, done)) {
      return AtFrame(frame, *breach + (calls.state != nullptr ? MisspeltContractGlobals(calls.state) : ""));
    }
    return std::nullopt;
  };
  RowClock rows(options, frames);
  for (long frame = 1; frame <= frames; ++frame) {
    const bool rowFrame = rows.Next(frame);
    call_watch::AtFrame(frame, static_cast<double>(frame - 1) * options.dt, options.dt);
    for (; next < options.placements.size() && options.placements[next].frame == frame; ++next) {
      const Placement& placement = options.placements[next];
      if (auto failure = calls.Call(host, placement.function, placement.x, placement.z)) {
        return AtFrame(frame, *failure);
      }
    }
    if (auto failure = calls.Call(host, kUpdateFunction, options.dt, 0.0)) return AtFrame(frame, *failure);
    const bool entries = EntriesFrame(options, frame, frames, rowFrame);
    bool stopped = false;
    bool read = false;
    if (!entries && options.stopWhen.empty()) {
      // Most frames of a summary: done, the needs and the player in one pass.
      if (auto breach = readWorld(frame, CheckDepth::kNeedsAndPlayer, &stopped)) return breach;
      read = !stopped;  // a world that ends itself is read whole below
    } else {
      stopped = WorldDone(host);
    }
    bool metricsRead = false;
    if (!stopped && !options.stopWhen.empty()) {
      if (auto breach = readMetrics(frame)) return breach;
      metricsRead = true;
      stopped = std::any_of(metrics.begin(), metrics.end(),
                            [&](const Metric& m) { return m.name == options.stopWhen && m.value != 0.0; });
    }
    // The host's reads end the process without a word on a non-table; these
    // name the global instead. Reading every global and entry on every frame
    // would cost more than a small world's Update: the lists and fixtures
    // are read for the rows that print the lists' sizes, and on the first
    // and last frames (and on every frame by --check); the needs and the
    // player's position, which a summary adds up, on every frame.
    const bool row = stopped || rowFrame;
    const CheckDepth depth = stopped || entries ? CheckDepth::kViewerReads : CheckDepth::kNeedsAndPlayer;
    if (!read) {
      if (auto breach = readWorld(frame, depth, nullptr)) return breach;
    }
    if (row && !metricsRead) {
      if (auto breach = readMetrics(frame)) return breach;
    }
    onFrame(FrameRead{frame, static_cast<double>(frame) * options.dt, row, needs, world, metrics, stopped});
    if (stopped) break;
  }
  return std::nullopt;
}

}  // namespace

std::string StateName(lua_State* state, double code) {
  if (state == nullptr || code != code) return "";
  lua_pushstring(state, "stateNames");
  lua_rawget(state, LUA_GLOBALSINDEX);              /* the table, or not */
  std::string name;
  if (lua_istable(state, -1)) {
    lua_pushnumber(state, code);
    lua_rawget(state, -2);                          /* stateNames[code] */
    if (lua_type(state, -1) == LUA_TSTRING) {
      std::size_t length = 0;
      const char* text = lua_tolstring(state, -1, &length);
      name.assign(text, length);
    }
    lua_pop(state, 1);
  }
  lua_pop(state, 1);
  return name;
}

namespace {

// One CSV field on one line: quoted when it holds a comma or a quote, line
// breaks as spaces.
std::string CsvField(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  if (text.find_first_of(",\"") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// The trace's header: the runner's columns, then the world's metrics.
void WriteTraceHeader(ScriptHost& host, std::FILE* out) {
  std::vector<Metric> metrics;
  ReadMetrics(host, metrics);  // checked at load already
  std::fwrite(kTraceHeader, 1, sizeof kTraceHeader - 2, out);  // without its line break
  for (const Metric& m : metrics) std::fprintf(out, ",%s", m.name.c_str());
  std::fputc('\n', out);
}

// One trace row when this frame has one; says whether it wrote it.
bool WriteTraceRow(const FrameRead& read, lua_State* state, std::FILE* out) {
  if (!read.row) return false;
  const Needs& n = read.needs;
  const WorldPositions& w = read.world;
  std::fprintf(out, "%s,%s,%s,%s,%g,%s,%s,%zu,%zu,%zu,%zu,%s", TraceNumber(read.end).c_str(),
               TraceNumber(n.hunger).c_str(), TraceNumber(n.thirst).c_str(), TraceNumber(n.tired).c_str(),
               n.playerState, TraceNumber(w.player.x).c_str(), TraceNumber(w.player.z).c_str(), w.food.size(),
               w.water.size(), w.caffeine.size(), w.walls.size(), CsvField(StateName(state, n.playerState)).c_str());
  for (const Metric& m : read.metrics) std::fprintf(out, ",%.9g", m.value);
  std::fputc('\n', out);
  return true;
}

}  // namespace

std::optional<std::string> RunTrace(ScriptHost& host, ScriptCalls& calls, const SimOptions& options,
                                    ResultStream& out) {
  WriteTraceHeader(host, out.File());
  out.Flush();
  return RunFrames(host, calls, options, [&](const FrameRead& read) {
    if (!WriteTraceRow(read, calls.state, out.File())) return;
    out.Flush();
  });
}

std::optional<std::string> RunExplain(ScriptHost& host, ScriptCalls& calls, const SimOptions& options,
                                      ResultStream& out) {
  std::optional<std::string> last;
  std::optional<std::string> lastPlans;
  bool any = false;
  bool anyPlans = false;
  if (options.explainPlans && calls.state != nullptr) {
    // Asks the world for its plans; raw, so that it is not taken for a
    // setting the world reads (see SettingReads).
    lua_pushstring(calls.state, "explainPlans");
    lua_pushstring(calls.state, "");
    lua_rawset(calls.state, LUA_GLOBALSINDEX);
  }
  auto failure = RunFrames(host, calls, options, [&](const FrameRead& read) {
    bool printed = false;
    std::optional<std::string> text = StringGlobal(host, "explain");
    if (text && text != last) {
      printed = true;
      last = text;
      any = true;
      for (char& c : *text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
      }
      out.Print("%s: %s\n", TraceNumber(read.end).c_str(), text->c_str());
    }
    if (options.explainPlans) {
      std::optional<std::string> plans = StringGlobal(host, "explainPlans");
      if (plans && !plans->empty() && plans != lastPlans) {  // "" is the runner's own
        printed = true;
        lastPlans = plans;
        anyPlans = true;
        // Each line of it indented; other control characters print as spaces.
        std::string line = "  ";
        for (char c : *plans) {
          if (c == '\n') {
            out.Print("%s\n", line.c_str());
            line = "  ";
          } else {
            line += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
          }
        }
        if (line.size() > 2) out.Print("%s\n", line.c_str());
      }
    }
    if (printed) out.Flush();
  });
  if (failure) return failure;
  if (!any) return std::string("the world publishes no explain text (a string global named explain)");
  if (options.explainPlans && !anyPlans) {
    return std::string("the world publishes no plans (a string global named explainPlans)");
  }
  return std::nullopt;
}

std::optional<std::string> RunSummaryOnly(ScriptHost& host, ScriptCalls& calls,
                                          const SimOptions& options, ResultStream& out) {
  RunSummary summary(options.goals, WorldComfort(calls.state));
  // The trace file takes its name once the run has come to its end or the
  // world failed; a signal or a full disk leave what was there before. A
  // write that fails ends the run at once, naming the file and the reason.
  ResultFile trace("the trace file");
  const auto check = [&](std::optional<std::string> problem) {
    if (problem) FailRun(*problem);
  };
  if (!options.traceFile.empty()) {
    check(trace.Open(options.traceFile));
    WriteTraceHeader(host, trace.File());
    check(trace.Flush());
  }
  std::vector<std::pair<std::string, double>> worldColumns;
  auto failure = RunFrames(host, calls, options, [&](const FrameRead& read) {
    summary.Add(options.dt, read.needs, read.world.player);
    if (read.row) {
      worldColumns.clear();
      for (const Metric& m : read.metrics) worldColumns.emplace_back(m.name, m.value);
      // The end of a run that went to its end is where it stopped too.
      if (read.stopped || !options.stopWhen.empty()) worldColumns.emplace_back("stopped_at", read.end);
    }
    // Flushed row by row, as the trace on standard output is.
    if (trace.File() != nullptr && WriteTraceRow(read, calls.state, trace.File())) check(trace.Flush());
  });
  // A signal that came after the last call into the world ends the run
  // here, before the file takes its name.
  call_watch::StopIfSignalled();
  if (failure) {
    // The rows up to the world's failure are the run's: the replay of a
    // failed run shows them.
    if (auto problem = trace.Commit()) std::fprintf(stderr, "tendwell-sim: %s\n", problem->c_str());
    return failure;
  }
  check(trace.Commit());
  summary.NameStates([&](double code) { return StateName(calls.state, code); });
  summary.SetWorldColumns(std::move(worldColumns));
  if (options.mode == SimMode::kSummaryCsv) {
    summary.PrintCsv(out.File());
  } else {
    summary.PrintTable(out.File());
  }
  out.Flush();
  return std::nullopt;
}
