#pragma once
// An X server of the test's own (Xvfb) with a screen of a chosen size, made
// this process's DISPLAY while it lives, so that what the test changes on it
// (its monitors) touches no other test's screen.

#include <sys/types.h>

#include <string>

class PrivateDisplay {
public:
  PrivateDisplay(int width, int height);
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  // ":N" once the server takes connections; empty if it did not start.
  const std::string& Name() const { return name; }
  // The server's process, for a test that stops it.
  pid_t ServerPid() const { return pid; }

  // Declares a RandR monitor on part of the screen, the primary one if
  // primary is set; false if xrandr refused it.
  bool AddMonitor(const std::string& monitor, int x, int y, int width, int height, bool primary);

private:
  pid_t pid = -1;
  std::string name;
  std::string previousDisplay;
  bool hadDisplay = false;
};
