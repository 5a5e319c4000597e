/*
 * Gathers what a run amounted to, one frame at a time, and prints it as an aligned table or as a
 * CSV header and one row. Add is called once per frame; it keeps running minima and maxima, sums
 * weighted by frame time, and counters of edges and changes. The first frame only seeds the
 * previous state, position and cell instead of comparing with them. NameStates labels only the
 * codes met by the time it is called, and SetWorldColumns must come before printing. Both printers
 * turn the weighted sums into means by dividing by the simulated seconds.
 */
#include "sim/run_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

// The order matches the needs array and the values array in Add: index 0 is hunger, 1 thirst, 2
// tired.
constexpr const char* kNeedNames[] = {"hunger", "thirst", "tired"};

// A state code in full: %g would give 1000000 and 1000001 both as 1e+06, one
// column for two states. The shortest text that reads back as the code.
std::string CodeText(double code) {
  char text[32];
  // Whole numbers below 1e15 print exactly with %.0f, so 1000001 gives "1000001" where %g would
  // give "1e+06".
  if (code == std::floor(code) && std::fabs(code) < 1e15) {
    std::snprintf(text, sizeof text, "%.0f", code);
    return text;
  }
  // Tries 6, then 15, then 17 significant digits and stops at the first that reads back equal: 0.1
  // stops at "0.1". Seventeen digits reproduce any finite double, so the last try stands.
  for (const int digits : {6, 15, 17}) {
    std::snprintf(text, sizeof text, "%.*g", digits, code);
    if (std::strtod(text, nullptr) == code) break;
  }
  return text;
}

// NaN once either is, so that a broken need shows in the table.
double Lower(double a, double b) { return std::isnan(a) || std::isnan(b) ? NAN : std::min(a, b); }
double Higher(double a, double b) { return std::isnan(a) || std::isnan(b) ? NAN : std::max(a, b); }

}  // namespace

RunSummary::RunSummary(std::vector<double> goals, Comfort comfort)
    : goals(std::move(goals)), comfort(comfort) {}

// With the default linear 0.25, a need of 0.5 gives 0.125 + 0.75 * 0.125 = 0.21875, and a need of
// 1 gives exactly 1.
double RunSummary::Urgency(double need) const {
  return comfort.linear * need + (1.0 - comfort.linear) * need * need * need;
}

// Turns a time-weighted sum into a mean over the run; it is 0 before any frame, so no division by
// zero.
double RunSummary::Share(double part) const { return seconds > 0.0 ? part / seconds : 0.0; }

void RunSummary::Add(double dt, const Needs& frame, Vec2 player) {
  const double values[] = {frame.hunger, frame.thirst, frame.tired};
  const bool first = frames == 0;
  // Only urgency above that of the comfort level counts as discomfort. With the defaults the floor
  // is 0.21875, so one need at 1 adds (1 - 0.21875) / 3 ≈ 0.26 to the frame's discomfort.
  const double floor = Urgency(comfort.level);
  double urgency = 0.0;
  double discomfort = 0.0;
  for (int i = 0; i < 3; ++i) {
    NeedStats& need = needs[i];
    const double v = values[i];
    need.min = first ? v : Lower(need.min, v);
    need.max = first ? v : Higher(need.max, v);
    need.weighted += v * dt;
    const bool atTop = v >= 1.0;
    // Counts rising edges only: needs of 1, 1, 0.8, 1 over four frames make two tops.
    if (atTop && !need.atTop) ++need.tops;
    if (atTop) need.topSeconds += dt;
    need.atTop = atTop;
    const double u = Urgency(v);
    urgency += u / 3.0;
    discomfort += std::max(0.0, u - floor) / 3.0;
  }
  urgencyWeighted += urgency * dt;
  discomfortWeighted += discomfort * dt;

  const auto isGoal = [&](double code) { return std::find(goals.begin(), goals.end(), code) != goals.end(); };
  const double state = frame.playerState;
  // Only a change from one goal code to another counts; a move into or out of a non-goal state is
  // not a switch.
  if (!first && state != previousState && isGoal(state) && isGoal(previousState)) ++switches;
  // The run that ends here is counted once a change has shown where it began.
  if (!first && state != previousState) {
    // The seconds here do not yet include this frame, so they are the time the new state starts.
    // Changes at 10.0 s and 10.5 s make a run of 0.5 s, which is counted as short. The 1e-9
    // absorbs rounding in the summed frame times. The run from the start to the first change is
    // never counted, since stateBegun is still false then.
    if (stateBegun && seconds - stateSince < 1.0 - 1e-9) ++shortStates;
    stateBegun = true;
    stateSince = seconds;
  }
  // A NaN key would break the map's order.
  if (std::isnan(state)) {
    secondsInNaNState += dt;
  } else {
    // The map is searched again only when the state changes; otherwise the cached entry is reused,
    // and it stays valid because inserting into a std::map moves no existing entry.
    if (first || state != previousState || stateSeconds == nullptr) stateSeconds = &secondsInState[state];
    *stateSeconds += dt;
  }
  previousState = state;

  const double px = static_cast<double>(player.x);
  const double pz = static_cast<double>(player.z);
  // A frame counts as walking when the position differs at all from the previous frame's.
  if (!first && (px != playerX || pz != playerZ)) walkingSeconds += dt;
  playerX = px;
  playerZ = pz;

  // Rounds to the nearest cell and adds the larger axis step. Moving from (0.4, 0) to (2.6, 1.2)
  // goes from cell (0, 0) to cell (3, 1) and adds 3.
  const double x = std::floor(static_cast<double>(player.x) + 0.5);
  const double z = std::floor(static_cast<double>(player.z) + 0.5);
  if (!first) cellsWalked += std::max(std::fabs(x - cellX), std::fabs(z - cellZ));
  cellX = x;
  cellZ = z;

  // Seconds advance last, so the short-state check above sees the time at which this frame began.
  seconds += dt;
  ++frames;
}

void RunSummary::NameStates(const std::function<std::string(double)>& name) {
  // States that first appear after this call stay unnamed and print without a label.
  for (const auto& entry : secondsInState) stateNames[entry.first] = name(entry.first);
}

void RunSummary::SetWorldColumns(std::vector<std::pair<std::string, double>> columns) {
  worldColumns = std::move(columns);
}

double RunSummary::SwitchesPerMinute() const {
  // Six switches in 120 s give 6 / 2 = 3 per minute.
  return seconds > 0.0 ? static_cast<double>(switches) / (seconds / 60.0) : 0.0;
}

double RunSummary::Fair() const {
  // With D 0.1, W 0.5 and the default effort 0.01, F = 0.1 + 0.01 * 0.5 = 0.105.
  return Share(discomfortWeighted) + comfort.effort * Share(walkingSeconds);
}

void RunSummary::PrintTable(std::FILE* out) const {
  std::fprintf(out, "%.6g s simulated in %ld frames\n\n", seconds, frames);
  std::fprintf(out, "%-12s %8s\n", "playerState", "share");
  for (const auto& [state, time] : secondsInState) {
    const auto named = stateNames.find(state);
    const std::string label = named != stateNames.end() && !named->second.empty() ? "  " + named->second : "";
    std::fprintf(out, "%12s %7.1f%%%s\n", CodeText(state).c_str(), seconds > 0.0 ? 100.0 * time / seconds : 0.0,
                 label.c_str());
  }
  // The NaN state is kept outside the map, so it prints after the map's rows, which are in
  // ascending code order.
  if (secondsInNaNState > 0.0) std::fprintf(out, "%12s %7.1f%%\n", "nan", 100.0 * secondsInNaNState / seconds);
  std::fprintf(out, "\n%-8s %7s %7s %7s %7s\n", "need", "min", "mean", "max", "tops");
  for (int i = 0; i < 3; ++i) {
    const NeedStats& need = needs[i];
    std::fprintf(out, "%-8s %7.3f %7.3f %7.3f %7ld\n", kNeedNames[i], need.min,
                 seconds > 0.0 ? need.weighted / seconds : 0.0, need.max, need.tops);
  }
  std::fprintf(out, "\n%-26s %9.2f\n", "goal switches per minute", SwitchesPerMinute());
  std::fprintf(out, "%-26s %9.0f\n", "cells walked", cellsWalked);
  std::fprintf(out, "%-26s %9ld\n", "states under a second", shortStates);
  std::fprintf(out, "%-26s %9.0f / %.0f / %.0f\n", "seconds at 1", needs[0].topSeconds, needs[1].topSeconds,
               needs[2].topSeconds);
  std::fprintf(out, "\n%-26s %9.4f\n", "mean urgency", Share(urgencyWeighted));
  std::fprintf(out, "%-26s %9.4f\n", "discomfort D", Share(discomfortWeighted));
  std::fprintf(out, "%-26s %9.4f\n", "walking W", Share(walkingSeconds));
  std::fprintf(out, "%-26s %9.4f\n", "fair F = D + effort * W", Fair());
  if (!worldColumns.empty()) std::fprintf(out, "\n");
  for (const auto& [name, value] : worldColumns) std::fprintf(out, "%-26s %9.6g\n", name.c_str(), value);
}

void RunSummary::PrintCsv(std::FILE* out) const {
  std::fprintf(out, "seconds,frames");
  // The header's column order must match the order of the values printed for the row below, so a
  // column added to one needs the same place in the other.
  for (const char* name : kNeedNames) std::fprintf(out, ",%s_min,%s_mean,%s_max,%s_tops", name, name, name, name);
  std::fprintf(out, ",goal_switches_per_min,cells_walked");
  for (const char* name : kNeedNames) std::fprintf(out, ",%s_top_seconds", name);
  std::fprintf(out, ",short_states,urgency_mean,discomfort,walking,fair");
  // One column per code that occurred, in ascending order, so runs that met different states
  // produce different headers.
  for (const auto& entry : secondsInState) std::fprintf(out, ",state_%s", CodeText(entry.first).c_str());
  if (secondsInNaNState > 0.0) std::fprintf(out, ",state_nan");
  for (const auto& column : worldColumns) std::fprintf(out, ",%s", column.first.c_str());
  std::fprintf(out, "\n%.6g,%ld", seconds, frames);
  for (const NeedStats& need : needs) {
    std::fprintf(out, ",%.6g,%.6g,%.6g,%ld", need.min, seconds > 0.0 ? need.weighted / seconds : 0.0,
                 need.max, need.tops);
  }
  std::fprintf(out, ",%.6g,%.0f", SwitchesPerMinute(), cellsWalked);
  for (const NeedStats& need : needs) std::fprintf(out, ",%.6g", need.topSeconds);
  std::fprintf(out, ",%ld,%.6g,%.6g,%.6g,%.6g", shortStates, Share(urgencyWeighted), Share(discomfortWeighted),
               Share(walkingSeconds), Fair());
  for (const auto& entry : secondsInState) {
    std::fprintf(out, ",%.6g", seconds > 0.0 ? entry.second / seconds : 0.0);
  }
  if (secondsInNaNState > 0.0) std::fprintf(out, ",%.6g", secondsInNaNState / seconds);
  // World columns get nine significant digits, more than the %.6g used for the runner's own
  // values.
  for (const auto& column : worldColumns) std::fprintf(out, ",%.9g", column.second);
  std::fprintf(out, "\n");
}
