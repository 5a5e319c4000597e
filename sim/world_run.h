#pragma once
// A world run frame by frame, as the viewer runs it: the placements due, the
// Update, a check of what would end the viewer, and the viewer's reads; then a
// trace row or a summary of the whole run.

#include <cstdio>
#include <optional>
#include <string>

#include "common/world_state.h"
#include "script/world_metrics.h"
#include "sim/result_stream.h"
#include "sim/script_calls.h"
#include "sim/sim_options.h"

// The last column, state, is the label the world's optional stateNames gives
// playerState (empty when it gives none), quoted as CSV when it must be.
inline constexpr char kTraceHeader[] =
    "t,hunger,thirst,tired,playerState,playerX,playerZ,food,water,caffeine,walls,state\n";

// The world's own label for a playerState code: stateNames[code] when the
// world publishes that table and it holds a string there, else "". Raw reads:
// the viewer never looks at stateNames, so no metamethod runs for it.
std::string StateName(lua_State* state, double code);

// One frame as the viewer read it after its Update.
struct FrameRead {
  long frame = 0;
  double end = 0.0;  // simulated time at the frame's end
  bool row = false;  // whether the frame has a trace row (RowClock, or a stop)
  const Needs& needs;
  // The lists as read on the last frame that read their entries
  // (EntriesFrame), which every row's frame does.
  const WorldPositions& world;
  // The world's metrics as read on the last frame that read them: every row's
  // frame, and every frame under --stop-when.
  const std::vector<Metric>& metrics;
  bool stopped = false;  // the world ended the run here (done, or --stop-when)
};

// The world's metrics once it has loaded, checked against the rules and
// against the runner's own columns, and --stop-when's name among them: the
// first problem as one line.
std::optional<std::string> CheckMetricsAtLoad(ScriptHost& host, const SimOptions& options);

// The summary's header as a run of this world will print it, less the state
// columns (those of the codes a run meets): the runner's columns, then the
// metrics the world set at load. For a tool that checks names before runs.
std::string LoadedColumns(ScriptHost& host);

// Which frames of a run of frames have a trace row: every options.every
// frames and the last. Asked of each frame in turn, from the first, it
// counts down: a division every frame cost a small world's summary a
// fiftieth of its time.
class RowClock {
public:
  RowClock(const SimOptions& options, long frames) : every(options.every), left(options.every), frames(frames) {}
  // Whether the next frame, frame, has a row.
  bool Next(long frame) {
    if (--left > 0) return frame == frames;
    left = every;
    return true;
  }

private:
  long every;
  long left;
  long frames;
};

// Whether frame reads every global and list entry: the first frame and the
// last, and the frames of the rows (rowFrame, from RowClock) that print the
// lists' sizes (the trace's, wherever it goes); a summary alone prints
// nothing of the lists. The other frames read the needs and the player's
// position alone.
bool EntriesFrame(const SimOptions& options, long frame, long frames, bool rowFrame);

// The first function the run will call that the world does not define
// (Update, then the placement functions that --place or --check use), named,
// with the nearest function name the world does define.
std::optional<std::string> FindMissingFunction(ScriptHost& host, ScriptCalls& calls,
                                               const SimOptions& options);

// The CSV trace: the header, a row every options.every frames and one for the
// last frame, each flushed as it is written so that a reader has every row of
// a run that hangs or is stopped. A row that cannot be written ends the run.
// Numbers of a billion and more are written as %.9g, not in full.
std::optional<std::string> RunTrace(ScriptHost& host, ScriptCalls& calls, const SimOptions& options,
                                    ResultStream& out);

// The world's reasons: a line "T: TEXT" whenever the global explain (a
// string the world may publish) changes, T the time at the end of the frame;
// control characters in TEXT print as spaces, so each reason is one line.
// With options.explainPlans, the global explainPlans is set to "" before the
// first Update, and its lines follow, indented by two spaces, whenever it
// changes.
std::optional<std::string> RunExplain(ScriptHost& host, ScriptCalls& calls, const SimOptions& options,
                                      ResultStream& out);

// The summary of the whole run, as a table or as CSV (options.mode), and the
// trace in options.traceFile when one is named.
std::optional<std::string> RunSummaryOnly(ScriptHost& host, ScriptCalls& calls,
                                          const SimOptions& options, ResultStream& out);
