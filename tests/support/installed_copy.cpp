/*
 * Installs the build with cmake into a first prefix in a fresh temporary folder, copies that
 * prefix with cp -a to a second one and deletes the first. The destructor removes the whole
 * temporary folder. FilesNamingTheTrees lists the text files under a folder that contain the
 * source or build directory path.
 */
#include "support/installed_copy.h"

#include <stdlib.h>

#include "support/app_run.h"

namespace fs = std::filesystem;

InstalledCopy::InstalledCopy() {
  char pattern[] = "/tmp/tendwell-install-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    log = "mkdtemp failed";
    return;
  }
  // top is set only after mkdtemp succeeds, so a failed constructor leaves the destructor nothing
  // to remove.
  top = pattern;
  const fs::path first = top / "first";
  prefix = top / "moved" / "usr";
  int status = -1;
  log = RunCommand(ShellWord(TENDWELL_CMAKE) + " --install " + ShellWord(TENDWELL_BINARY_DIR) + " --prefix " +
                       ShellWord(first.string()) + " 2>&1",
                   &status);
  if (status != 0) return;
  // cp -a keeps the links among the installed files (worlds/lib/grid.lua).
  fs::create_directories(prefix.parent_path());
  log += RunCommand("cp -a " + ShellWord(first.string()) + " " + ShellWord(prefix.string()) + " 2>&1", &status);
  if (status != 0) return;
  fs::remove_all(first);
  ready = !fs::exists(first);
}

InstalledCopy::~InstalledCopy() {
  if (!top.empty()) fs::remove_all(top);
}

std::string FilesNamingTheTrees(const fs::path& folder) {
  return RunCommand("grep -rIl -F -e " + ShellWord(TENDWELL_SOURCE_DIR) + " -e " + ShellWord(TENDWELL_BINARY_DIR) +
                    " " + ShellWord(folder.string()) + " 2>&1");
}
