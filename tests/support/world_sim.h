#pragma once
// Runs build*/tendwell-sim on a world script in a temporary directory and
// reads its CSV trace back.

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/app_run.h"

// One row of a tendwell-sim trace.
struct TraceRow {
  double t = 0.0;
  double hunger = 0.0;
  double thirst = 0.0;
  double tired = 0.0;
  double playerState = 0.0;
  double x = 0.0;
  double z = 0.0;
  int food = 0;
  int water = 0;
  int caffeine = 0;
  int walls = 0;
  std::string state;  // the world's label for playerState, if it names it
};

struct SimRun {
  int exitCode = -1;  // -1 when the runner did not end in time
  std::string out;
  std::string err;     // standard error, without the replay and watch lines
  std::string replay;  // "replay: COMMAND\n" of a failed run, or empty
  std::string watch;   // "watch: COMMAND\n" of a failed run, or empty
  std::vector<TraceRow> rows;  // empty unless standard output is a well-formed trace
};

// script: the text of Data/Scripts/AgentWorld.lua; empty runs the
// repository's world.
SimRun RunSim(const std::vector<std::string>& arguments, const std::string& script = "");
// The runner with options of the caller's own (streams, limits,
// environment); the program and the images are set here.
SimRun RunSimWith(AppOptions options);

// A script that runs the repository's world and then the given Lua lines, to
// start the real world from other needs.
std::string WorldThen(const std::string& lua);

// Parses a trace; false (with rows untouched) unless every line is well formed
// and the header is the runner's.
bool ParseTrace(const std::string& text, std::vector<TraceRow>& rows);

// A floor cell of the default world, by its whole-number centre.
using GridCell = std::pair<int, int>;

// The default world's fixtures and the free cells beside them.
inline constexpr GridCell kFridge{3, 3};
inline constexpr GridCell kSink{18, 3};
inline constexpr GridCell kBed{18, 18};
inline constexpr GridCell kAgentStart{10, 10};
std::vector<GridCell> SidesOf(GridCell fixture);

// Whether the agent stands on the centre of a cell.
bool At(const TraceRow& row, GridCell cell);
bool AtAny(const TraceRow& row, const std::vector<GridCell>& cells);
// The one or two cells the agent's box covers (two while it steps).
std::vector<GridCell> CellsCovered(const TraceRow& row);

// Steps of a shortest 4-connected walk on the 20 x 20 floor from one cell to
// the nearest of targets, around blocked cells; -1 when none can be reached.
int GridSteps(const std::set<GridCell>& blocked, GridCell from, const std::vector<GridCell>& targets);
// The length in cells of a shortest walk the way the worlds' agents walk:
// grid steps of 1 and diagonal steps of the square root of 2, a diagonal
// only where both side cells are free; -1 when no target can be reached.
double WalkCells(const std::set<GridCell>& blocked, GridCell from, const std::vector<GridCell>& targets);

// The agent's walking speed in cells per second, as the largest move between
// two consecutive rows of a trace taken every frame.
double WalkingSpeed(const std::vector<TraceRow>& rows);

// The one row of a --summary-csv run, by column.
std::map<std::string, double> SummaryRow(const std::string& csv);

// Index of the first row from `from` on that satisfies pred, or rows.size().
template <typename Pred>
std::size_t FirstRow(const std::vector<TraceRow>& rows, std::size_t from, Pred pred) {
  while (from < rows.size() && !pred(rows[from])) ++from;
  return from;
}
