#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/error_window.h"
#include "platform/platform.h"

// Showing a box allocates nothing in the viewer: the text it shows may be
// the interpreter's "not enough memory", and the box must still come up, or
// at worst the text on standard error must be all that happens.

namespace {

// Why no box was shown, for the one line that says so.
char failure[PATH_MAX + 160];

const char* Failure(const char* what, int error) {
  std::snprintf(failure, sizeof failure, "%s: %s", what, std::strerror(error));
  return failure;
}

// The text in a memory file of its own, read from its start: the window
// program's standard input. A pipe could fill before the program reads it,
// and a program that dies early would leave the viewer a SIGPIPE.
int TextFile(const char* text) {
  const int file = memfd_create("tendwell-error-text", MFD_CLOEXEC);
  if (file < 0) return -1;
  for (std::size_t left = std::strlen(text); left > 0;) {
    const ssize_t written = write(file, text, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      const int error = written < 0 ? errno : ENOSPC;
      close(file);
      errno = error;
      return -1;
    }
    text += written;
    left -= static_cast<std::size_t>(written);
  }
  if (lseek(file, 0, SEEK_SET) != 0) {
    const int error = errno;
    close(file);
    errno = error;
    return -1;
  }
  return file;
}

// Runs the window program from beside the viewer and waits until it ends:
// nullptr once the box was shown and dismissed, otherwise why it was not.
const char* RunErrorWindow(const char* text, const ScreenArea& screen) {
  char program[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", program, sizeof program);
  if (length <= 0 || length == static_cast<ssize_t>(sizeof program)) {
    return "the program's folder is unknown";
  }
  const char* slash = static_cast<const char*>(memrchr(program, '/', static_cast<std::size_t>(length)));
  const std::size_t folder = slash == nullptr ? 0 : static_cast<std::size_t>(slash - program) + 1;
  if (folder + sizeof kErrorWindowProgram > sizeof program) return "the program's folder is too long";
  std::memcpy(program + folder, kErrorWindowProgram, sizeof kErrorWindowProgram);

  char area[4][16];
  const int numbers[4] = {screen.x, screen.y, screen.width, screen.height};
  for (int i = 0; i < 4; ++i) std::snprintf(area[i], sizeof area[i], "%d", numbers[i]);
  char* arguments[] = {program, area[0], area[1], area[2], area[3], nullptr};

  const int input = TextFile(text);
  if (input < 0) return Failure("its text cannot be handed over", errno);
  // The child writes here why it could not start the program; a successful
  // exec closes the pipe with nothing written.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    const int error = errno;
    close(input);
    return Failure("no pipe for the window program", error);
  }
  // vfork borrows the viewer's memory instead of copying it, so it works
  // when the viewer's memory is exhausted; the child only sets up its input
  // and runs the program.
  const pid_t child = vfork();
  if (child == 0) {
    // A box outliving a killed viewer would wait for an answer for nothing.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (dup2(input, STDIN_FILENO) == STDIN_FILENO) execv(program, arguments);
    const int error = errno;
    if (write(report[1], &error, sizeof error) < 0) _exit(127);
    _exit(127);
  }
  const int forkError = errno;
  close(input);
  close(report[1]);
  int execError = 0;
  const bool execFailed = child > 0 && read(report[0], &execError, sizeof execError) > 0;
  close(report[0]);
  if (child < 0) return Failure("the window program cannot be started", forkError);

  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return Failure("the window program was lost", errno);
  }
  if (execFailed) return Failure(program, execError);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return nullptr;
  if (WIFSIGNALED(status)) {
    std::snprintf(failure, sizeof failure, "%s was ended by signal %d (%s)", program,
                  WTERMSIG(status), strsignal(WTERMSIG(status)));
  } else {
    std::snprintf(failure, sizeof failure, "%s ended with status %d", program,
                  WEXITSTATUS(status));
  }
  return failure;
}

}  // namespace

void ShowErrorBox(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
  // No display, no box: the text on standard error is all there is to show.
  const ScreenArea screen = PrimaryScreenArea();
  if (screen.width <= 0 || screen.height <= 0) return;
  // A window program that failed once fails again, and each try would cost
  // a line and a pause per box.
  static bool failed = false;
  if (failed) return;
  if (const char* why = RunErrorWindow(text, screen)) {
    failed = true;
    std::fprintf(stderr, "the error box cannot be shown: %s; errors go to standard error only\n",
                 why);
    std::fflush(stderr);
  }
}
