/*
 * Builds the paths and the pasteable shell lines the runner prints for replaying or watching a
 * run. FindRunnerFiles chooses the data folder and the viewer, and both DefaultWorldDir and
 * WatchCommand depend on its choice. ReplayCommand and WatchCommand pass every path and free-form
 * word through ShellWord and every number through Exact, so a pasted line reproduces the same
 * values.
 */
#include "sim/runner_paths.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/platform.h"
#include "script/world_contract.h"
#include "sim/shell_word.h"

namespace {

std::string Exact(double value) {
  char text[40];
  // Seventeen significant digits read back as the same double: 0.1 prints as 0.10000000000000001.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Maps a placement's function name back to the kind word that --place takes, using
// kPlacementFunctions. It returns an empty string when no entry matches.
std::string_view KindOf(const char* function) {
  for (const PlacementFunction& kind : kPlacementFunctions) {
    if (std::string_view(kind.function) == function) return kind.kind;
  }
  return "";
}

}  // namespace

std::string RunnerPath() {
  const std::string self = ProgramPath();
  return self.empty() ? "tendwell-sim" : self;
}

RunnerFiles FindRunnerFiles() {
  // The checks are made in order: the installed tree, then a viewer beside this program, then the
  // tree HomeInstalledTree gives, then the build-time constants.
  if (const auto installed = OwnInstalledTree()) return {installed->data, installed->programs + "/tendwell"};
  // The build folder's runner has its viewer beside it; a copy of a runner
  // (an experiment's stage holds one) has not.
  const std::filesystem::path beside = std::filesystem::path(RunnerPath()).parent_path() / "tendwell";
  std::error_code error;
  // The error_code overload does not throw; an unreadable path counts as no viewer and the search
  // falls through.
  if (std::filesystem::is_regular_file(beside, error)) return {TENDWELL_DATA_ROOT, beside.string()};
  if (const auto home = HomeInstalledTree()) return {home->data, home->programs + "/tendwell"};
  return {TENDWELL_DATA_ROOT, TENDWELL_VIEWER_PATH};
}

std::string DefaultWorldDir() { return FindRunnerFiles().data + "/Data/Scripts"; }

std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  const auto absolute = std::filesystem::absolute(path, error);
  // If the path cannot be made absolute, it is returned unchanged.
  return error ? path : absolute.lexically_normal().string();
}

std::string ReplayCommand(const SimOptions& options) {
  std::string line = ShellWord(RunnerPath());
  switch (options.mode) {
    case SimMode::kTrace: break;
    case SimMode::kSummary:
    case SimMode::kSummaryCsv: line += " --summary"; break;
    case SimMode::kCheck: line += " --check"; break;
    case SimMode::kExplain: line += options.explainPlans ? " --explain=plans" : " --explain"; break;
  }
  line += " --script " + ShellWord(AbsolutePath(options.script)) + " --seconds " + Exact(options.seconds);
  // The checker draws its own frame times.
  if (options.mode != SimMode::kCheck && options.dt != SimOptions{}.dt) line += " --dt " + Exact(options.dt);
  line += " --seed " + std::to_string(options.seed);
  for (const Setting& s : options.settings) line += " --set " + ShellWord(s.name + "=" + Exact(s.value));
  for (const Placement& p : options.placements) {
    line += " --place " + std::string(KindOf(p.function)) + "@" + Exact(p.x) + "," + Exact(p.z) + "@" + Exact(p.time);
  }
  if (!options.stopWhen.empty()) line += " --stop-when " + ShellWord(options.stopWhen);
  if (options.budget != SimOptions{}.budget) line += " --budget " + Exact(options.budget);
  return line;
}

std::string WatchCommand(const SimOptions& options, bool realTime) {
  const RunnerFiles files = FindRunnerFiles();
  std::string line = "cd " + ShellWord(files.data) + " && " + ShellWord(files.viewer) + " --script " +
                     ShellWord(AbsolutePath(options.script));
  // With realTime the viewer keeps its own frame times, so --dt is left out.
  if (!realTime) line += " --dt " + Exact(options.dt);
  // An unseeded C library rand draws as seed 1 does, the runner's default.
  line += " --seed " + std::to_string(options.seed);
  for (const Setting& s : options.settings) line += " --set " + ShellWord(s.name + "=" + Exact(s.value));
  for (const Placement& p : options.placements) {
    line += " --place " + std::string(KindOf(p.function)) + "@" + Exact(p.x) + "," + Exact(p.z) + "@" + Exact(p.time);
  }
  return line;
}
