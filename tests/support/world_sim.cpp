/*
 * Runs the tendwell-sim program through AppRun, splits the replay and watch lines off its standard
 * error and parses its CSV trace into rows; the other helpers measure a trace against the 20 by 20
 * floor. GridSteps is a breadth-first search over four neighbours; WalkCells is a shortest-path
 * search over eight, ordered by a set of (length, cell) pairs.
 */
#include "support/world_sim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <sstream>

#include "support/app_run.h"

namespace {

// A trace's first line must equal this exactly, or ParseTrace rejects the whole text.
constexpr char kHeader[] = "t,hunger,thirst,tired,playerState,playerX,playerZ,food,water,caffeine,walls,state";

// The state column as CSV gives it: as it stands, or in quotes with each
// quote doubled.
bool ParseLabel(const std::string& field, std::string& label) {
  if (field.empty() || field.front() != '"') {
    label = field;
    // An unquoted label is accepted only if it holds no comma and no quote.
    return field.find_first_of(",\"") == std::string::npos;
  }
  label.clear();
  for (std::size_t i = 1; i < field.size(); ++i) {
    if (field[i] != '"') {
      label += field[i];
    } else if (i + 1 < field.size() && field[i + 1] == '"') {
      label += '"';
      ++i;
    } else {
      // The first single quote closes the label and must be the field's last character.
      return i + 1 == field.size();
    }
  }
  return false;
}

}  // namespace

bool ParseTrace(const std::string& text, std::vector<TraceRow>& rows) {
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != kHeader) return false;
  std::vector<TraceRow> parsed;
  while (std::getline(lines, line)) {
    TraceRow r;
    int used = 0;
    // %n is not counted in the return value and is reached only after the comma following walls,
    // so used stays 0 when that comma is missing.
    const int fields = std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf,%lf,%d,%d,%d,%d,%n", &r.t,
                                   &r.hunger, &r.thirst, &r.tired, &r.playerState, &r.x, &r.z,
                                   &r.food, &r.water, &r.caffeine, &r.walls, &used);
    if (fields != 11 || used == 0 || !ParseLabel(line.substr(static_cast<std::size_t>(used)), r.state)) return false;
    parsed.push_back(r);
  }
  rows = std::move(parsed);
  return true;
}

SimRun RunSimWith(AppOptions options) {
  options.program = "tendwell-sim";
  options.withImages = false;
  AppRun app(options);
  SimRun run;
  // WaitExit gives no value on a timeout, leaving exitCode at -1.
  if (const auto code = app.WaitExit(120.0)) run.exitCode = *code;
  run.out = app.Stdout();
  run.err = app.Stderr();
  // A failed run's last two lines run it again and open it in the viewer;
  // kept apart, so that the tests of the error's own words see them alone.
  if (const std::size_t at = run.err.rfind("\nwatch: "); at != std::string::npos) {
    run.watch = run.err.substr(at + 1);
    run.err.erase(at + 1);
    // The search starts before err's final newline, so replay must be the line right before watch;
    // e.g. "boom\nreplay: R\n" leaves err as "boom\n" and replay as "replay: R\n".
    if (const std::size_t replay = run.err.rfind("\nreplay: ", run.err.size() - 2); replay != std::string::npos &&
        run.err.find('\n', replay + 1) == run.err.size() - 1) {
      run.replay = run.err.substr(replay + 1);
      run.err.erase(replay + 1);
    }
  }
  // The result is not checked: rows stays empty when the output is no trace.
  ParseTrace(run.out, run.rows);
  return run;
}

SimRun RunSim(const std::vector<std::string>& arguments, const std::string& script) {
  AppOptions options;
  options.script = script;
  options.arguments = arguments;
  return RunSimWith(options);
}

std::string WorldThen(const std::string& lua) {
  return "dofile(\"" TENDWELL_SOURCE_DIR "/Data/Scripts/AgentWorld.lua\")\n" + lua + "\n";
}

std::vector<GridCell> SidesOf(GridCell fixture) {
  const auto [x, z] = fixture;
  return {{x + 1, z}, {x - 1, z}, {x, z + 1}, {x, z - 1}};
}

bool At(const TraceRow& row, GridCell cell) {
  return std::abs(row.x - cell.first) < 1e-3 && std::abs(row.z - cell.second) < 1e-3;
}

bool AtAny(const TraceRow& row, const std::vector<GridCell>& cells) {
  return std::any_of(cells.begin(), cells.end(), [&](GridCell c) { return At(row, c); });
}

std::vector<GridCell> CellsCovered(const TraceRow& row) {
  std::vector<GridCell> cells;
  // floor(x + 1e-6) and ceil(x - 1e-6) agree on a whole position within float noise and differ by
  // one between cells; e.g. x 4.5, z 7.0 gives (4,7) and (5,7).
  for (const double x : {std::floor(row.x + 1e-6), std::ceil(row.x - 1e-6)}) {
    for (const double z : {std::floor(row.z + 1e-6), std::ceil(row.z - 1e-6)}) {
      const GridCell cell{static_cast<int>(x), static_cast<int>(z)};
      if (std::find(cells.begin(), cells.end(), cell) == cells.end()) cells.push_back(cell);
    }
  }
  return cells;
}

int GridSteps(const std::set<GridCell>& blocked, GridCell from, const std::vector<GridCell>& targets) {
  std::map<GridCell, int> steps{{from, 0}};
  std::deque<GridCell> open{from};
  while (!open.empty()) {
    const GridCell cell = open.front();
    open.pop_front();
    // Cells leave the queue in order of distance, so the first target reached is a nearest one;
    // from itself gives 0.
    if (std::find(targets.begin(), targets.end(), cell) != targets.end()) return steps[cell];
    for (const GridCell& next : SidesOf(cell)) {
      const bool onFloor = next.first >= 1 && next.first <= 20 && next.second >= 1 && next.second <= 20;
      if (!onFloor || blocked.count(next) != 0 || steps.count(next) != 0) continue;
      steps[next] = steps[cell] + 1;
      open.push_back(next);
    }
  }
  return -1;
}

double WalkCells(const std::set<GridCell>& blocked, GridCell from, const std::vector<GridCell>& targets) {
  const auto free = [&](GridCell c) {
    return c.first >= 1 && c.first <= 20 && c.second >= 1 && c.second <= 20 && blocked.count(c) == 0;
  };
  std::map<GridCell, double> best{{from, 0.0}};
  std::set<std::pair<double, GridCell>> open{{0.0, from}};
  while (!open.empty()) {
    const auto [length, cell] = *open.begin();
    open.erase(open.begin());
    if (std::find(targets.begin(), targets.end(), cell) != targets.end()) return length;
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dz = -1; dz <= 1; ++dz) {
        const GridCell next{cell.first + dx, cell.second + dz};
        if ((dx == 0 && dz == 0) || !free(next)) continue;
        // A diagonal step is taken only when both cells beside it are free, so no walk cuts a
        // corner.
        if (dx != 0 && dz != 0 && (!free({cell.first + dx, cell.second}) || !free({cell.first, cell.second + dz}))) continue;
        const double reached = length + (dx != 0 && dz != 0 ? std::sqrt(2.0) : 1.0);
        const auto known = best.find(next);
        if (known != best.end() && known->second <= reached) continue;
        // The older, longer entry is removed before the new one goes in, so each cell is in open
        // at most once.
        if (known != best.end()) open.erase({known->second, next});
        best[next] = reached;
        open.insert({reached, next});
      }
    }
  }
  return -1.0;
}

double WalkingSpeed(const std::vector<TraceRow>& rows) {
  double fastest = 0.0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const double moved = std::hypot(rows[i].x - rows[i - 1].x, rows[i].z - rows[i - 1].z);
    // E.g. 0.05 cells between rows 0.0125 s apart is 4 cells per second; with fewer than two rows
    // the result is 0.
    fastest = std::max(fastest, moved / (rows[i].t - rows[i - 1].t));
  }
  return fastest;
}

std::map<std::string, double> SummaryRow(const std::string& csv) {
  std::istringstream lines(csv);
  std::string header, row;
  std::getline(lines, header);
  std::getline(lines, row);
  std::istringstream names(header), values(row);
  std::map<std::string, double> columns;
  std::string name, value;
  while (std::getline(names, name, ',') && std::getline(values, value, ',')) columns[name] = std::stod(value);
  return columns;
}
