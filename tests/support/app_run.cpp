/*
 * Support for end-to-end runs: file and shell helpers, plus AppRun, which builds a temporary Data
 * folder, forks and execs the program there with stdout and stderr sent to files, and then drives
 * and observes it. Waits are tied to processor progress: WaitUntil polls a condition and gives up
 * only when the CPU time of the program's process tree stops rising for the allowance or rises
 * past it. Windows are found, moved, typed into and clicked through xdotool and xwininfo run with
 * popen, and captured or closed directly through Xlib. The destructor kills a child that is still
 * running and removes the folder.
 */
#include "support/app_run.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace {

// xdotool's errors are discarded, so a failed search gives empty output rather than text that
// could be parsed as a window id.
std::string Xdotool(const std::string& arguments) {
  return RunCommand("xdotool " + arguments + " 2>/dev/null");
}

}  // namespace

// A missing or unreadable file gives an empty string; ProcessSeconds relies on this to count a
// process that has gone as zero time.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Missing parent directories are created first; the temporary ofstream is flushed and closed at
// the end of the statement.
void WriteFile(const std::string& path, const std::string& text) {
  const fs::path file(path);
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

AppOptions WithScript(const std::string& script) {
  AppOptions options;
  options.script = script;
  return options;
}

// The command runs through the shell and all of its stdout is collected; status, when asked for,
// receives the exit code, or -1 if the shell did not exit normally.
std::string RunCommand(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run: " + command);
  char buffer[4096];
  std::size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
  const int result = pclose(pipe);
  if (status != nullptr) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return output;
}

// Wraps text in single quotes for the shell and replaces each ' with '\'' (close, escaped quote,
// reopen), so a'b becomes 'a'\''b'.
std::string ShellWord(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

void Pause(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The pixels are first written as a binary PPM beside the target and then converted by the convert
// command; the inner block closes the stream, so the file is complete before convert reads it.
void Capture::SavePng(const std::string& path) const {
  const std::string ppm = path + ".ppm";
  {
    std::ofstream out(ppm, std::ios::binary);
    out << "P6\n" << width << ' ' << height << "\n255\n";
    for (const Rgb& p : pixels) {
      const char bytes[3] = {static_cast<char>(p.r), static_cast<char>(p.g),
                             static_cast<char>(p.b)};
      out.write(bytes, 3);
    }
  }
  RunCommand("convert '" + ppm + "' '" + path + "'");
  fs::remove(ppm);
}

// Data/Scripts receives the script, plus links to the source tree's .bmp images and to its lib
// folder; emptyFolder skips all of this, so the program starts in a bare directory.
AppRun::AppRun(const AppOptions& options) {
  char pattern[] = "/tmp/tendwell-e2e-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  directory = pattern;
  const fs::path source = TENDWELL_SOURCE_DIR;
  const fs::path data = fs::path(directory) / "Data";
  if (!options.emptyFolder) fs::create_directories(data / "Scripts");
  if (options.withImages && !options.emptyFolder) {
    for (const auto& entry : fs::directory_iterator(source / "Data")) {
      if (entry.path().extension() == ".bmp") {
        fs::create_symlink(entry.path(), data / entry.path().filename());
      }
    }
  }
  if (options.writeScript && !options.emptyFolder) {
    // An empty script option copies the repository's own world script.
    const std::string script = options.script.empty()
                                   ? ReadFile(source / "Data/Scripts/AgentWorld.lua")
                                   : options.script;
    WriteFile(data / "Scripts/AgentWorld.lua", script);
    // The engine the default world loads from beside itself.
    fs::create_directory_symlink(source / "Data/Scripts/lib", data / "Scripts/lib");
  }

  // A relative program name is resolved against the build directory, because the child changes
  // into the temporary folder before exec.
  const std::string program = options.program.starts_with('/')
                                  ? options.program
                                  : std::string(TENDWELL_BINARY_DIR) + "/" + options.program;
  std::vector<std::string> words{program};
  words.insert(words.end(), options.arguments.begin(), options.arguments.end());
  // Between fork and exec the child only sets up its surroundings: a failed setup step exits with
  // 126 and a failed exec with 127, the codes a shell uses for "cannot execute" and "not found".
  pid = fork();
  if (pid == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    const std::string outPath = options.stdoutPath.empty() ? "stdout.txt" : options.stdoutPath;
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The output files were opened after chdir, so a relative stdoutPath also lands in the
    // temporary folder.
    dup2(out, 1);
    dup2(err, 2);
    for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
    // The limits are set in the child only, so they bind the program and whatever it starts, not
    // the test process.
    if (options.addressSpaceLimit > 0) {
      const rlimit limit{options.addressSpaceLimit, options.addressSpaceLimit};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    if (options.fileSizeLimit > 0) {
      const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // argv points into words, which the child still owns, and ends with the null pointer that
    // execv requires.
    execv(argv[0], argv.data());
    _exit(127);
  }
}

// A child that is still running is killed outright and reaped before the folder and its output
// files are removed; errors from the removal are ignored.
AppRun::~AppRun() {
  if (Running()) {
    kill(pid, SIGKILL);
    WaitExit(5.0);
  }
  std::error_code ignored;
  fs::remove_all(directory, ignored);
}

// The exit is recorded once, so later calls answer from exitCode instead of waiting on a pid that
// was already reaped. Death by a signal is reported as 128 plus its number, so SIGKILL gives 137.
bool AppRun::Running() {
  if (exitCode) return false;
  int status = 0;
  const pid_t done = waitpid(pid, &status, WNOHANG);
  if (done == 0) return true;
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return false;
}

// Gives up when the tree's processor time has risen by more than seconds since the start, or has
// not risen at all for seconds of wall time. A program that keeps working can therefore be waited
// on longer than seconds of wall time: at half a processor, a 5-second budget allows about 10
// seconds.
bool AppRun::WaitUntil(double seconds, const std::function<bool()>& done) {
  using Clock = std::chrono::steady_clock;
  const auto allowance = std::chrono::duration<double>(seconds);
  const double startCpu = ProgressSeconds();
  double lastCpu = startCpu;
  auto lastProgress = Clock::now();
  while (!done()) {
    // After the child ends, done is asked once more, so a condition met by its final output still
    // counts.
    if (!Running()) return done();
    const double cpu = ProgressSeconds();
    if (cpu > lastCpu) {
      lastCpu = cpu;
      lastProgress = Clock::now();
    }
    if (cpu - startCpu > seconds || Clock::now() - lastProgress > allowance) return false;
    Pause(0.02);
  }
  return true;
}

std::optional<int> AppRun::WaitExit(double seconds) {
  // The condition here is the exit itself, so nullopt means progress stalled or the budget ran out
  // while the program was still running.
  if (!WaitUntil(seconds, [this] { return !Running(); })) return std::nullopt;
  return exitCode;
}

double AppRun::ProcessorSeconds() const { return ProcessSeconds(pid, false); }

// Every process is followed up its parent chain and counted when the chain reaches pid before
// reaching pid 1 or a parent that is not listed.
double AppRun::ProgressSeconds() const {
  // The viewer waits without using the processor while its error box's
  // program runs, and a script (tools/run-world.sh) while the viewer it
  // started does the work: every process under the program counts, and so
  // do those that ended and were waited for.
  std::map<pid_t, pid_t> parents;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    // Only numeric names under /proc are processes; the state and parent fields are read after the
    // last ')', so a command name holding spaces or parentheses does not shift them.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadFile("/proc/" + name + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    parents[std::stoi(name)] = parent;
  }
  double seconds = 0;
  for (const auto& [id, parent] : parents) {
    for (pid_t at = id; at > 1;) {
      if (at == pid) {
        // With withEndedChildren, the time of children that have already ended and been waited for
        // is added on, which keeps such finished work in the total.
        seconds += ProcessSeconds(id, true);
        break;
      }
      const auto up = parents.find(at);
      if (up == parents.end()) break;
      at = up->second;
    }
  }
  return seconds;
}

double ProcessSeconds(pid_t process, bool withEndedChildren) {
  // Fields 14 to 17 of /proc/PID/stat, counted after the command name,
  // which is in parentheses and may hold spaces.
  const std::string stat = ReadFile("/proc/" + std::to_string(process) + "/stat");
  if (stat.empty()) return 0;
  // Skipping the ')' and the space leaves field 3, the state, first; the eleven reads below
  // consume fields 3 to 13, so user is field 14.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  for (int i = 3; i < 14; ++i) fields >> field;
  long user = 0, system = 0, childrenUser = 0, childrenSystem = 0;
  fields >> user >> system >> childrenUser >> childrenSystem;
  const long ticks = user + system + (withEndedChildren ? childrenUser + childrenSystem : 0);
  // The counts are in clock ticks; with _SC_CLK_TCK at 100, 250 ticks give 2.5 seconds.
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::optional<unsigned long> AppRun::WaitForWindow(const std::string& title, double seconds) {
  unsigned long window = 0;
  // The first id xdotool prints is taken; empty output fails to parse as a number and keeps the
  // wait going.
  const bool shown = WaitUntil(seconds, [&] {
    std::istringstream ids(Xdotool("search --onlyvisible --name '^" + title + "$'"));
    return static_cast<bool>(ids >> window);
  });
  if (!shown) return std::nullopt;
  Pause(0.2);  // let the first frames settle
  return window;
}

bool AppRun::HasWindow(const std::string& title) {
  return !Xdotool("search --onlyvisible --name '^" + title + "$'").empty();
}

WindowGeometry AppRun::Geometry(unsigned long window) {
  // xwininfo gives the absolute position of the window's inside.
  const std::string info = RunCommand("xwininfo -id " + std::to_string(window));
  WindowGeometry geometry;
  std::istringstream lines(info);
  std::string line;
  // Each sscanf matches only the line carrying its own label, so each field is filled from its own
  // line and a label that never appears leaves its field as it was.
  while (std::getline(lines, line)) {
    std::sscanf(line.c_str(), " Absolute upper-left X: %d", &geometry.x);
    std::sscanf(line.c_str(), " Absolute upper-left Y: %d", &geometry.y);
    std::sscanf(line.c_str(), " Width: %d", &geometry.width);
    std::sscanf(line.c_str(), " Height: %d", &geometry.height);
  }
  return geometry;
}

std::string AppRun::Title(unsigned long window) {
  std::string name = Xdotool("getwindowname " + std::to_string(window));
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

namespace {

// Set by NoteXError during Grab; it has to be a global because an Xlib error handler receives no
// user data.
bool xFailed = false;
int NoteXError(Display*, XErrorEvent*) {
  xFailed = true;
  return 0;
}

}  // namespace

Capture AppRun::Grab(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) throw std::runtime_error("no X display");
  // A window that has just closed gives an empty capture, not the end of
  // the test program.
  xFailed = false;
  const auto previous = XSetErrorHandler(NoteXError);
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  // XSync waits for the reply, so an error for the request arrives while NoteXError is still
  // installed; the previous handler is restored before the flag is checked.
  XSync(display, False);
  XSetErrorHandler(previous);
  if (xFailed) {
    XCloseDisplay(display);
    return {};
  }
  Capture capture;
  capture.width = attributes.width;
  capture.height = attributes.height;
  // Read from the root window: what is on the screen, as a person sees it.
  int x = 0, y = 0;
  Window child;
  // The window's origin is translated into root coordinates, and the image is taken from the root
  // window at that spot, so anything drawn over the window is captured too.
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, capture.width,
                            capture.height, AllPlanes, ZPixmap);
  if (image == nullptr) {
    XCloseDisplay(display);
    throw std::runtime_error("XGetImage failed");
  }
  capture.pixels.reserve(static_cast<std::size_t>(capture.width) * capture.height);
  for (int row = 0; row < capture.height; ++row) {
    for (int column = 0; column < capture.width; ++column) {
      const unsigned long pixel = XGetPixel(image, column, row);
      // Red, green and blue are taken from bits 23–16, 15–8 and 7–0 of each pixel value.
      capture.pixels.push_back({static_cast<int>((pixel >> 16) & 0xff),
                                static_cast<int>((pixel >> 8) & 0xff),
                                static_cast<int>(pixel & 0xff)});
    }
  }
  XDestroyImage(image);
  XCloseDisplay(display);
  return capture;
}

void AppRun::Focus(unsigned long window) {
  Xdotool("windowfocus --sync " + std::to_string(window));
}

void AppRun::Key(const std::string& keysym) { Xdotool("key " + keysym); }

void AppRun::MoveTo(unsigned long window, int x, int y) {
  // --sync waits for the pointer to move, which never happens when it is
  // already at the target; a step aside first also makes sure that the
  // window gets a motion event for the target.
  const WindowGeometry inside = Geometry(window);
  const std::string location = Xdotool("getmouselocation");
  int pointerX = -1, pointerY = -1;
  std::sscanf(location.c_str(), "x:%d y:%d", &pointerX, &pointerY);
  const auto move = [&](int toX, int toY) {
    Xdotool("mousemove --sync --window " + std::to_string(window) + " " + std::to_string(toX) +
            " " + std::to_string(toY));
  };
  // The pointer's position is compared in root coordinates with the window's inside plus the
  // target offset; only a pointer already there is first moved one pixel to the right.
  if (pointerX == inside.x + x && pointerY == inside.y + y) move(x + 1, y);
  move(x, y);
}

void AppRun::ButtonDown(int button) { Xdotool("mousedown " + std::to_string(button)); }
void AppRun::ButtonUp(int button) { Xdotool("mouseup " + std::to_string(button)); }
void AppRun::Click(int button) { Xdotool("click " + std::to_string(button)); }

// Closing is requested with a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW, so the
// program gets a close request instead of having its window destroyed; XCloseDisplay flushes the
// event before returning.
void AppRun::RequestClose(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) throw std::runtime_error("no X display");
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XCloseDisplay(display);
}

bool AppRun::WaitForOutput(const std::string& text, double seconds) {
  // stdout.txt is read again on each poll, so the text counts wherever it appears in the file.
  return WaitUntil(seconds, [&] { return Stdout().find(text) != std::string::npos; });
}

std::string AppRun::Stdout() const { return ReadFile(fs::path(directory) / "stdout.txt"); }
std::string AppRun::Stderr() const { return ReadFile(fs::path(directory) / "stderr.txt"); }

