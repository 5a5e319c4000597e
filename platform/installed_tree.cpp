#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/platform.h"

namespace fs = std::filesystem;

// TENDWELL_INSTALL_BINDIR and TENDWELL_INSTALL_DATADIR, the install's
// folders under its prefix, come from the build (CMakeLists.txt).

std::string ProgramPath() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.string();
}

std::optional<InstalledTree> InstalledTreeOf(const std::string& prefix) {
  if (prefix.empty()) return std::nullopt;
  std::error_code error;
  const fs::path root = fs::absolute(prefix, error);
  if (error) return std::nullopt;
  const fs::path data = (root / TENDWELL_INSTALL_DATADIR).lexically_normal();
  if (!fs::is_directory(data / "Data", error)) return std::nullopt;
  return InstalledTree{(root / TENDWELL_INSTALL_BINDIR).lexically_normal().string(), data.string()};
}

std::optional<InstalledTree> InstalledTreeOfProgram(const std::string& programPath) {
  const fs::path folder = fs::path(programPath).lexically_normal().parent_path();
  // The prefix is as many folders up as the programs' folder is deep in it,
  // and the program must sit in that very folder: a build folder called bin
  // beside a share/ is no install.
  fs::path prefix = folder;
  for (const fs::path& part : fs::path(TENDWELL_INSTALL_BINDIR)) {
    if (part.empty() || part == ".") continue;
    prefix = prefix.parent_path();
  }
  if (prefix.empty() || (prefix / TENDWELL_INSTALL_BINDIR).lexically_normal() != folder) return std::nullopt;
  return InstalledTreeOf(prefix.string());
}

std::optional<InstalledTree> OwnInstalledTree() {
  const std::string self = ProgramPath();
  if (self.empty()) return std::nullopt;
  return InstalledTreeOfProgram(self);
}

std::optional<InstalledTree> HomeInstalledTree() {
  const char* home = std::getenv("TENDWELL_HOME");
  if (home == nullptr || *home == '\0') return std::nullopt;
  return InstalledTreeOf(home);
}
