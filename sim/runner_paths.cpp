#include "sim/runner_paths.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "script/world_contract.h"
#include "sim/shell_word.h"

namespace {

std::string Exact(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string_view KindOf(const char* function) {
  for (const PlacementFunction& kind : kPlacementFunctions) {
    if (std::string_view(kind.function) == function) return kind.kind;
  }
  return "";
}

}  // namespace

std::string RunnerPath() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? "tendwell-sim" : self.string();
}

std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  const auto absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

std::string WatchCommand(const SimOptions& options, bool realTime) {
  // The viewer beside this runner, or, for a copy of the runner (an
  // experiment's stage holds one), the one built with it.
  std::filesystem::path viewer = std::filesystem::path(RunnerPath()).parent_path() / "tendwell";
  std::error_code error;
  if (!std::filesystem::is_regular_file(viewer, error)) viewer = TENDWELL_VIEWER_PATH;
  std::string line = "cd " + ShellWord(TENDWELL_DATA_ROOT) + " && " + ShellWord(viewer.string()) + " --script " +
                     ShellWord(AbsolutePath(options.script));
  if (!realTime) line += " --dt " + Exact(options.dt);
  // An unseeded C library rand draws as seed 1 does, the runner's default.
  line += " --seed " + std::to_string(options.seed);
  for (const Setting& s : options.settings) line += " --set " + ShellWord(s.name + "=" + Exact(s.value));
  for (const Placement& p : options.placements) {
    line += " --place " + std::string(KindOf(p.function)) + "@" + Exact(p.x) + "," + Exact(p.z) + "@" + Exact(p.time);
  }
  return line;
}
