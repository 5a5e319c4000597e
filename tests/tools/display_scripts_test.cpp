// tools/with-display.sh and tools/require-display.sh against a display that
// takes connections but never answers, and with-display.sh stopped by a
// signal while its command runs.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/app_run.h"
#include "support/private_display.h"

namespace {

AppOptions Script(const std::string& name, const std::vector<std::string>& arguments) {
  AppOptions options;
  options.program = std::string(TENDWELL_SOURCE_DIR) + "/tools/" + name;
  options.arguments = arguments;
  options.writeScript = false;
  options.withImages = false;
  return options;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// A stopped X server still accepts connections (the kernel does that) but
// never replies. The scripts give it a few seconds, without using the
// processor meanwhile: the wait below ends only when they wait for ever.
TEST(DisplayScripts, AServerThatNeverAnswersCountsAsNoDisplay) {
  PrivateDisplay stopped(640, 480);
  ASSERT_FALSE(stopped.Name().empty()) << "Xvfb did not start";
  ASSERT_EQ(kill(stopped.ServerPid(), SIGSTOP), 0);
  struct Case {
    const char* script;
    std::vector<std::string> arguments;
    int code;
    std::string says;
  };
  const Case cases[] = {
      {"with-display.sh", {"sh", "-c", "echo \"$DISPLAY\""}, 0,
       "with-display: DISPLAY=" + stopped.Name() +
           " does not answer; starting an Xvfb instead"},
      {"require-display.sh", {}, 1,
       "No X display to open the viewer's window on: DISPLAY=" + stopped.Name() +
           " does not answer."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    AppOptions options = Script(c.script, c.arguments);
    options.environment = {{"DISPLAY", stopped.Name()}};
    AppRun run(options);
    const auto code = run.WaitExit(30.0);
    ASSERT_TRUE(code) << "still waiting for the stopped display";
    EXPECT_EQ(*code, c.code) << run.Stderr();
    EXPECT_EQ(FirstLine(run.Stderr()), c.says);
  }
  // The command ran on a display of the script's own.
  kill(stopped.ServerPid(), SIGCONT);
}

// The signal reaches the command (a sleep, which only the signal ends), the
// script says why it ended and with what, and its own server is gone.
TEST(DisplayScripts, ASignalToWithDisplayReachesItsCommand) {
  struct Case {
    int signal;
    const char* name;
  };
  const Case cases[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppRun run(Script("with-display.sh",
                      {"--private", "sh", "-c", "echo \"$DISPLAY\" > display; exec sleep 1000"}));
    const std::string displayFile = run.Directory() + "/display";
    ASSERT_TRUE(run.WaitUntil(30.0, [&] { return ReadFile(displayFile).ends_with('\n'); }))
        << run.Stderr();
    const std::string display = FirstLine(ReadFile(displayFile));
    ASSERT_EQ(display.rfind(':', 0), 0u) << display;
    const std::string socket = "/tmp/.X11-unix/X" + display.substr(1);
    ASSERT_TRUE(std::filesystem::exists(socket));

    ASSERT_EQ(kill(run.Pid(), c.signal), 0);
    const auto code = run.WaitExit(30.0);
    ASSERT_TRUE(code) << "with-display.sh is still waiting for its command";
    EXPECT_EQ(*code, 128 + c.signal);
    EXPECT_EQ(run.Stderr(), std::string("with-display: stopped by ") + c.name + "\n");
    EXPECT_FALSE(std::filesystem::exists(socket)) << "its Xvfb is still there";
  }
}

}  // namespace
