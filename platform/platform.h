#pragma once
// What the program needs from the operating system, a sentence each. The
// Linux implementations sit beside this header, one file per facility.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A counter that only ever goes forward while the process runs.
std::int64_t MonotonicCount();
// MonotonicCount's counts per second; the same for the whole run.
std::int64_t MonotonicFrequency();

// A rectangle of the X screen in pixels: its top-left corner and its size.
struct ScreenArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
// The primary monitor's place on the X screen and its size, which windows are
// centred on: the whole screen when X names no monitors; zero when no display
// answers.
ScreenArea PrimaryScreenArea();

// A modal warning box titled "ERROR" with the text and one OK button, owned
// by no window; returns once it is dismissed. The text also goes to standard
// error, which is all that happens when no display can be opened.
void ShowErrorBox(const char* text);

// The process's own command line, program name first, as it was started;
// readable before the entry point runs. Empty when the system keeps none.
std::vector<std::string> ProcessArguments();

// This program's own absolute path, as the system keeps it (links
// resolved); empty when it cannot be read.
std::string ProgramPath();

// An installed Tendwell keeps its files under one prefix P (cmake --install
// --prefix P; /usr for the package): the programs in P/bin, and Data/,
// worlds/, the tools and docs/ in P/share/tendwell.
struct InstalledTree {
  std::string programs;  // P/bin
  std::string data;      // P/share/tendwell, which holds Data/
};
// The tree under prefix, when its data folder holds Data/.
std::optional<InstalledTree> InstalledTreeOf(const std::string& prefix);
// The tree the program at programPath is installed in, when it runs from
// that tree's programs folder; nothing for a program in its build folder.
std::optional<InstalledTree> InstalledTreeOfProgram(const std::string& programPath);
// The tree this program is installed in (InstalledTreeOfProgram of
// ProgramPath()).
std::optional<InstalledTree> OwnInstalledTree();
// The tree under the prefix that TENDWELL_HOME names: how a copy of an
// installed program made elsewhere (the runner an experiment copies for its
// runs) finds the tree it came from. Nothing when it is unset or names none.
std::optional<InstalledTree> HomeInstalledTree();
