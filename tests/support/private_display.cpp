#include "support/private_display.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/app_run.h"

PrivateDisplay::PrivateDisplay(int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) return;
  pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd = std::to_string(fds[1]);
    // -displayfd: the server picks a free number itself and writes it there
    // once it takes connections, so parallel runs never race for one.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
           "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  char c = 0;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (pid < 0 || number.empty()) return;
  name = ":" + number;
  if (const char* display = std::getenv("DISPLAY")) {
    hadDisplay = true;
    previousDisplay = display;
  }
  setenv("DISPLAY", name.c_str(), 1);
}

PrivateDisplay::~PrivateDisplay() {
  if (hadDisplay) {
    setenv("DISPLAY", previousDisplay.c_str(), 1);
  } else if (!name.empty()) {
    unsetenv("DISPLAY");
  }
  if (pid > 0) {
    kill(pid, SIGTERM);
    kill(pid, SIGCONT);  // a stopped server takes its SIGTERM once it runs
    waitpid(pid, nullptr, 0);
  }
}

bool PrivateDisplay::AddMonitor(const std::string& monitor, int x, int y, int width, int height,
                                bool primary) {
  // xrandr's geometry is w/mmw x h/mmh + x + y; a primary's name starts with '*'.
  const std::string geometry = std::to_string(width) + "/" + std::to_string(width / 4) + "x" +
                               std::to_string(height) + "/" + std::to_string(height / 4) + "+" +
                               std::to_string(x) + "+" + std::to_string(y);
  int status = -1;
  RunCommand("xrandr --setmonitor '" + std::string(primary ? "*" : "") + monitor + "' " +
                 geometry + " none 2>&1",
             &status);
  return status == 0;
}
