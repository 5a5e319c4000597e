#pragma once
// Drives the real program in a real window: starts build/tendwell in a
// temporary working directory, finds its window, sends it real input events
// through xdotool and reads its pixels back from the X server.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/fixed_world.h"

struct WindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
};

// A copy of a window's pixels, (0, 0) at the top left.
struct Capture {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;

  Rgb At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  // Writes a PNG (through ImageMagick) for a person to look at.
  void SavePng(const std::string& path) const;
};

// The title the viewer gives its window once it is up.
inline constexpr char kViewerTitle[] = "Marrowby - Tendwell";

struct AppOptions {
  // Text of Data/Scripts/AgentWorld.lua; empty copies the repository's world.
  // Data/Scripts/lib links the repository's, the engine that world loads.
  std::string script;
  bool writeScript = true;  // false leaves the script out entirely
  bool withImages = true;   // link the repository's images into Data/
  bool emptyFolder = false; // true: the working folder holds nothing, not even Data/
  // An executable in the build folder, or an absolute path.
  std::string program = "tendwell";
  std::vector<std::string> arguments;
  // Set in the program's environment only, e.g. TENDWELL_EXIT_AFTER_FRAMES.
  std::vector<std::pair<std::string, std::string>> environment;
  // The program's address space in bytes (RLIMIT_AS); 0 leaves it unlimited.
  // A run that tries to claim more fails instead of swapping the machine.
  std::size_t addressSpaceLimit = 0;
  // The largest file the program may write, in bytes (RLIMIT_FSIZE); 0
  // leaves it unlimited.
  std::size_t fileSizeLimit = 0;
  // Where the program's standard output goes, such as /dev/full; empty keeps
  // it for Stdout().
  std::string stdoutPath;
};

// The whole file as bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// Writes text to path whole, making the folders it is in.
void WriteFile(const std::string& path, const std::string& text);

// Options that differ from the defaults only in the world script's text.
AppOptions WithScript(const std::string& script);

class AppRun {
public:
  explicit AppRun(const AppOptions& options = {});
  ~AppRun();
  AppRun(const AppRun&) = delete;
  AppRun& operator=(const AppRun&) = delete;

  const std::string& Directory() const { return directory; }
  pid_t Pid() const { return pid; }

  // Every wait below gives up only when the program is stuck: it has used no
  // processor time for `seconds` of wall-clock time (blocked, or waiting for
  // input that will not come), or `seconds` of processor time without
  // getting there (spinning). A busy machine slows the program down but does
  // not stop it, so load alone never ends a wait.

  // The first window whose title is exactly title.
  std::optional<unsigned long> WaitForWindow(const std::string& title, double seconds = 20.0);
  // Whether the process has a window with this title right now.
  bool HasWindow(const std::string& title);
  WindowGeometry Geometry(unsigned long window);
  std::string Title(unsigned long window);
  // Empty (no pixels) when the window is gone.
  Capture Grab(unsigned long window);

  // Real input through the XTEST extension, at screen or window coordinates.
  void Focus(unsigned long window);
  void Key(const std::string& keysym);
  // (x, y) inside the window; the window always gets a motion event there,
  // also when the pointer was there already.
  void MoveTo(unsigned long window, int x, int y);
  void ButtonDown(int button);  // 1 left, 2 middle, 3 right
  void ButtonUp(int button);
  void Click(int button);
  // Asks the window to close, as a window manager's close button does.
  void RequestClose(unsigned long window);

  // Waits for the process to end: its exit code, or nothing when it is stuck
  // (see above). A process killed by a signal reports 128 + the signal number.
  std::optional<int> WaitExit(double seconds = 20.0);
  bool Running();
  // Processor time the process has used so far, user and system, in seconds.
  double ProcessorSeconds() const;
  // That, and the time of every process under it, running or ended: what
  // the waits above count as progress.
  double ProgressSeconds() const;
  // Waits until the program's standard output contains text.
  bool WaitForOutput(const std::string& text, double seconds = 20.0);
  std::string Stdout() const;
  std::string Stderr() const;

  // Until done() holds (true), or the program is stuck as above or gone
  // (false, unless done() holds after all).
  bool WaitUntil(double seconds, const std::function<bool()>& done);

private:
  std::string directory;
  pid_t pid = -1;
  std::optional<int> exitCode;
};

// Processor time a process has used so far, user and system, in seconds;
// with withEndedChildren, also that of its children it has waited for.
double ProcessSeconds(pid_t process, bool withEndedChildren);

// Runs a shell command and returns what it printed on standard output.
std::string RunCommand(const std::string& command, int* status = nullptr);
// Text as one word of a POSIX shell command, in single quotes.
std::string ShellWord(const std::string& text);

// Sleeps for the given seconds.
void Pause(double seconds);
