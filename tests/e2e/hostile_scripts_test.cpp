// World scripts that break the contract or attack the host, each run end to
// end in the real program: the expected outcome and nothing else, no crash,
// no hang and no process left behind.

#include <gtest/gtest.h>
#include <signal.h>

#include <cctype>
#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "support/app_run.h"

namespace {

constexpr char kBoxTitle[] = "ERROR";
constexpr char kScriptPath[] = "Data/Scripts/AgentWorld.lua";
// Several times what the viewer needs; a run that claims more fails at once.
constexpr std::size_t kAddressSpaceLimit = std::size_t{3} << 30;
constexpr int kRunsOn = -1;

// Raises once, at the first frame, so that a run with a frame limit then
// goes on to its end.
std::string RaiseOnce(const std::string& value) {
  return "raised = false\n"
         "function Update(dt, zero)\n"
         "  if not raised then raised = true error(" + value + ") end --[[here]]\n"
         "end\n";
}

// Counts frames on stdout and runs change at the given frame's Update.
std::string AtFrame(int frame, const std::string& change) {
  return "frame = 0\n"
         "function Update(dt, zero)\n"
         "  frame = frame + 1 print(frame)\n"
         "  if frame == " + std::to_string(frame) + " then " + change + " end\n"
         "end\n";
}

struct Row {
  const char* name;
  std::string extra;  // appended to the fixed world, so it overrides it
  int frames;         // the frame limit; 0 for none
  std::string key;    // pressed once the window shows; empty for none
  // Each box's text, dismissed in turn with OK; "HERE:" stands for the
  // script's path and the number of the line marked --[[here]].
  std::vector<std::string> boxes;
  int exitCode;  // kRunsOn: still running after the boxes, until closed
  std::string out;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

std::string LineMarkedHere(const std::string& script) {
  const auto at = script.find("--[[here]]");
  if (at == std::string::npos) return "?";
  int line = 1;
  for (std::size_t i = 0; i < at; ++i) line += script[i] == '\n';
  return std::to_string(line);
}

std::string Expand(std::string text, const std::string& script) {
  const std::string token = "HERE:";
  if (text.rfind(token, 0) == 0) {
    text.replace(0, token.size(), std::string(kScriptPath) + ":" + LineMarkedHere(script) + ":");
  }
  return text;
}

const std::string kHuge(1000000, 'x');  // one line, far wider than any box

const Row kRows[] = {
    // Error values of every type: each box readable, and the program goes on.
    {"nil", RaiseOnce("nil"), 30, "", {"(error object is a nil value)"}, 0, ""},
    {"boolean", RaiseOnce("false"), 30, "", {"(error object is a boolean value)"}, 0, ""},
    {"number", RaiseOnce("42.5"), 30, "", {"HERE: 42.5"}, 0, ""},
    {"string", RaiseOnce("'no update'"), 30, "", {"HERE: no update"}, 0, ""},
    {"huge string", RaiseOnce("string.rep('x', 1000000)"), 30, "", {"HERE: " + kHuge}, 0, ""},
    {"table", RaiseOnce("{}"), 30, "", {"(error object is a table value)"}, 0, ""},
    {"function", RaiseOnce("print"), 30, "", {"(error object is a function value)"}, 0, ""},
    {"userdata", RaiseOnce("io.stdout"), 30, "", {"(error object is a userdata value)"}, 0, ""},
    {"coroutine", RaiseOnce("coroutine.create(function() end)"), 30, "",
     {"(error object is a thread value)"}, 0, ""},

    // Recursion without end is an error like any other.
    {"Update recurses",
     "overflowed = false\n"
     "function Update(dt, nested)\n"
     "  if nested == 0 then if overflowed then return end overflowed = true end\n"
     "  return 1 + Update(dt, 1) --[[here]]\n"
     "end\n",
     30, "", {"HERE: stack overflow"}, 0, ""},
    {"Update recurses through a metamethod",
     "overflowed = false\n"
     "endless = setmetatable({}, {__index = function(t, k) return t[k] end}) --[[here]]\n"
     "function Update(dt, zero)\n"
     "  if not overflowed then overflowed = true return endless.x end\n"
     "end\n",
     30, "", {"HERE: C stack overflow"}, 0, ""},

    // What Update changed before it raised is what the frame reads next.
    {"Update breaks a list, then raises",
     "function Update(dt, zero)\n"
     "  foodPos = { size = 3, { 1, 1 }, { 2, 2 } } error('broke it') --[[here]]\n"
     "end\n",
     30, "", {"HERE: broke it"}, 1, ""},

    // Sizes: truncated, entries read one by one, a missing one ends the run.
    {"size 1e300", "foodPos = { size = 1e300, { 1, 1 }, { 2, 2 } }\n", 5, "", {}, 1, ""},
    {"size math.huge", "waterPos = { size = math.huge, { 1, 1 } }\n", 5, "", {}, 1, ""},
    {"size minus 1e300", "caffeinePos = { size = -1e300 }\n", 5, "", {}, 0, ""},
    {"size NaN", "wallPos = { size = 0/0 }\n", 5, "", {}, 0, ""},

    // An entry that is not a table ends the run, a string like any other.
    {"number entry", "foodPos = { size = 2, { 1, 1 }, 5 }\n", 5, "", {}, 1, ""},
    {"string entry", "wallPos = { size = 1, '12' }\n", 5, "", {}, 1, ""},

    // A pair that stops being a table ends the run in that very frame.
    {"fridgePos becomes a number", AtFrame(5, "fridgePos = 7"), 30, "", {}, 1, "1\n2\n3\n4\n5\n"},
    {"bedPos becomes a number", AtFrame(5, "bedPos = 7"), 30, "", {}, 1, "1\n2\n3\n4\n5\n"},

    // Placement functions: a box for the command, and the program goes on.
    {"AddWall missing", "AddWall = nil\n", 0, "4", {"attempt to call a nil value"}, kRunsOn, ""},
    {"AddFood raises", "function AddFood(x, z) error('no food here') end --[[here]]\n", 0, "1",
     {"HERE: no food here"}, kRunsOn, ""},
    {"AddWater is a number", "AddWater = 3\n", 0, "2", {"attempt to call a number value"},
     kRunsOn, ""},
};

// The head of a text that may be a megabyte long.
std::string Head(const std::string& text) { return text.substr(0, 600); }

class HostileScripts : public testing::TestWithParam<Row> {};

TEST_P(HostileScripts, HaveTheirOutcomeAndNothingElse) {
  const Row& row = GetParam();
  AppOptions options;
  options.script = FixedWorldScript(0.25, 0.5, 0.75, 0, row.extra);
  if (row.frames > 0) {
    options.environment = {{"TENDWELL_EXIT_AFTER_FRAMES", std::to_string(row.frames)}};
  }
  options.addressSpaceLimit = kAddressSpaceLimit;
  AppRun app(options);

  if (!row.key.empty()) {
    const auto window = app.WaitForWindow(kViewerTitle);
    ASSERT_TRUE(window) << Head(app.Stderr());
    app.MoveTo(*window, 250, 250);
    app.Focus(*window);
    app.Key(row.key);
  }
  std::string shown;
  for (const std::string& box : row.boxes) {
    const auto found = app.WaitForWindow(kBoxTitle);
    ASSERT_TRUE(found) << Head(app.Stderr());
    shown += Expand(box, options.script) + "\n";
    EXPECT_TRUE(app.Stderr() == shown) << Head(app.Stderr());
    app.Focus(*found);
    app.Key("Return");
  }
  if (row.exitCode == kRunsOn) {
    const auto window = app.WaitForWindow(kViewerTitle);
    ASSERT_TRUE(window);
    Pause(0.5);
    EXPECT_FALSE(app.HasWindow(kBoxTitle));
    ASSERT_TRUE(app.Running());
    app.RequestClose(*window);
  }

  const auto code = app.WaitExit(30.0);
  ASSERT_TRUE(code) << "still running";
  EXPECT_EQ(*code, row.exitCode == kRunsOn ? 0 : row.exitCode);
  EXPECT_TRUE(app.Stderr() == shown) << Head(app.Stderr());
  EXPECT_EQ(app.Stdout(), row.out);
  EXPECT_FALSE(app.HasWindow(kBoxTitle));
  EXPECT_EQ(kill(app.Pid(), 0), -1);  // reaped: nothing left behind
  EXPECT_EQ(errno, ESRCH);
}

std::string RowName(const testing::TestParamInfo<Row>& info) {
  std::string name;
  bool upper = true;
  for (const char c : std::string(info.param.name)) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      upper = false;
    } else {
      upper = true;
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, HostileScripts, testing::ValuesIn(kRows), RowName);

}  // namespace
