// The error box when its window cannot be had: a damaged window program, or
// too little memory to run one. The viewer stays up, the text is on standard
// error, one line says why no box showed, and the exit code is the one the
// box would have led to.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/app_run.h"

namespace fs = std::filesystem;

namespace {

constexpr char kBoxTitle[] = "ERROR";
constexpr char kWindowProgram[] = "tendwell-error-window";
constexpr char kStartFailure[] = "error('no world today', 0)\n";
constexpr char kNoBox[] = "the error box cannot be shown: ";

// A folder holding a copy of the viewer, beside which the test puts the
// error box's program as it pleases.
class ProgramFolder {
public:
  ProgramFolder() {
    char pattern[] = "/tmp/tendwell-box-XXXXXX";
    folder = mkdtemp(pattern);
    fs::copy_file(fs::path(TENDWELL_BINARY_DIR) / "tendwell", Viewer());
  }
  ~ProgramFolder() { fs::remove_all(folder); }
  std::string Viewer() const { return folder + "/tendwell"; }
  std::string WindowProgram() const { return folder + "/" + kWindowProgram; }

private:
  std::string folder;
};

struct Outcome {
  std::optional<int> code;  // nothing when the run got stuck
  bool boxShown = false;
  std::string err;
};

// Runs the options' viewer on a world that fails at start, presses OK if a
// box shows, and waits for the end.
Outcome RunStartFailure(AppOptions options) {
  options.script = kStartFailure;
  AppRun app(options);
  Outcome outcome;
  app.WaitUntil(20.0, [&] {
    outcome.boxShown = app.HasWindow(kBoxTitle);
    return outcome.boxShown || !app.Running();
  });
  if (outcome.boxShown) {
    if (const auto box = app.WaitForWindow(kBoxTitle)) {
      app.Focus(*box);
      app.Key("Return");
    }
  }
  outcome.code = app.WaitExit(20.0);
  outcome.err = app.Stderr();
  return outcome;
}

int Lines(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

TEST(ErrorBoxFailures, ADamagedWindowProgramLeavesTheTextAndOneLineWhy) {
  const std::string built = ReadFile(std::string(TENDWELL_BINARY_DIR) + "/" + kWindowProgram);
  ASSERT_GT(built.size(), 10000u);
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // nothing: no file at all
    bool executable;
  };
  const Case cases[] = {
      {"missing", std::nullopt, true},
      {"empty", "", true},
      {"not executable", built, false},
      {"garbage", "this is not a program\n", true},
      // Cut inside what the loader maps: the pages past the end of the file
      // fault when touched.
      {"cut after its ELF header", built.substr(0, 64), true},
      {"cut after its first page", built.substr(0, 4096), true},
      {"cut inside its code", built.substr(0, 10000), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFolder folder;
    if (c.bytes) {
      std::ofstream(folder.WindowProgram(), std::ios::binary) << *c.bytes;
      fs::permissions(folder.WindowProgram(),
                      c.executable ? fs::perms::owner_all : fs::perms::owner_read);
    }
    AppOptions options;
    options.program = folder.Viewer();
    const Outcome outcome = RunStartFailure(options);
    ASSERT_TRUE(outcome.code) << "the viewer got stuck: " << outcome.err;
    EXPECT_EQ(*outcome.code, 0) << outcome.err;
    EXPECT_FALSE(outcome.boxShown);
    EXPECT_EQ(outcome.err.rfind("no world today\n", 0), 0u) << outcome.err;
    EXPECT_NE(outcome.err.find(kNoBox), std::string::npos) << outcome.err;
    EXPECT_EQ(Lines(outcome.err), 2) << outcome.err;
  }
}

// Under an address-space limit, from the least with which the viewer starts
// upwards: wherever the memory runs out (the viewer's libraries, the box's
// fonts, FLTK), no run ends by a signal or with another exit code than the
// box's, and the box shows once there is room for it.
TEST(ErrorBoxFailures, UnderAMemoryLimitTheViewerNeverCrashes) {
  const auto reachesScript = [](const Outcome& outcome) {
    return outcome.err.find("no world today") != std::string::npos;
  };
  const auto run = [](std::size_t kilobytes) {
    AppOptions options;
    options.addressSpaceLimit = kilobytes * 1024;
    return RunStartFailure(options);
  };
  const auto expectOrderly = [&](const Outcome& outcome, std::size_t kilobytes) {
    SCOPED_TRACE(std::to_string(kilobytes) + " KB");
    ASSERT_TRUE(outcome.code) << "stuck: " << outcome.err;
    if (reachesScript(outcome)) {
      EXPECT_EQ(*outcome.code, 0) << outcome.err;
      EXPECT_EQ(outcome.err.rfind("no world today\n", 0), 0u) << outcome.err;
      EXPECT_LE(Lines(outcome.err), 2) << outcome.err;
    } else {
      // The loader could not map the viewer's own libraries: its message.
      EXPECT_EQ(*outcome.code, 127) << outcome.err;
    }
  };

  // The least limit (to 128 KB) with which the viewer gets as far as the
  // world script.
  std::size_t low = 1024, high = 1024 * 1024;
  const Outcome roomy = run(high);
  expectOrderly(roomy, high);
  ASSERT_TRUE(reachesScript(roomy)) << roomy.err;
  while (high - low > 128) {
    const std::size_t middle = (low + high) / 2;
    const Outcome outcome = run(middle);
    expectOrderly(outcome, middle);
    (reachesScript(outcome) ? high : low) = middle;
  }

  bool shown = false;
  for (std::size_t kilobytes = high; !shown && kilobytes < high + 16 * 1024; kilobytes += 128) {
    const Outcome outcome = run(kilobytes);
    expectOrderly(outcome, kilobytes);
    shown = outcome.boxShown;
  }
  EXPECT_TRUE(shown) << "no box within 16 MB above the least limit " << high << " KB";
}

// A world that uses up the viewer's memory: the interpreter's text reaches
// standard error and the run ends as a start failure does.
TEST(ErrorBoxFailures, AWorldThatExhaustsMemoryEndsWithItsText) {
  AppOptions options;
  options.script =
      "hoard = {}\n"
      "local i = 0\n"
      "while true do i = i + 1; hoard[i] = string.rep('x', 65536) .. i end\n";
  options.addressSpaceLimit = std::size_t{96} * 1024 * 1024;
  AppRun app(options);
  if (const auto box = app.WaitForWindow(kBoxTitle, 20.0)) {
    app.Focus(*box);
    app.Key("Return");
  }
  const auto code = app.WaitExit(20.0);
  ASSERT_TRUE(code) << app.Stderr();
  EXPECT_EQ(*code, 0) << app.Stderr();
  EXPECT_EQ(app.Stderr().rfind("not enough memory\n", 0), 0u) << app.Stderr();
}

}  // namespace
