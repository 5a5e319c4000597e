/*
 * Builds a world script whose placement functions print their arguments, and reads those lines
 * back from standard output; RecordingViewerTest runs the viewer on it and polls its output for
 * the calls.
 */
#include "support/recording_world.h"

#include <sstream>

#include "support/app_run.h"

std::string RecordingWorldScript() {
  return FixedWorldScript(0.25, 0.5, 0.75, 0, R"(
local function Recorder(name)
  return function(x, z)
    print(string.format("%s %.4f %.4f", name, x, z))
    io.stdout:flush()
  end
end
AddFood = Recorder("AddFood")
AddWater = Recorder("AddWater")
AddCaffeine = Recorder("AddCaffeine")
AddWall = Recorder("AddWall")
)");
}

std::vector<ScriptCall> ParseScriptCalls(const std::string& text) {
  std::vector<ScriptCall> calls;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    ScriptCall call;
    // Lines that are not a word followed by two numbers are skipped.
    if (!(words >> call.name >> call.x >> call.z)) continue;
    // rfind from position 0 tests only whether the name starts with Add.
    if (call.name.rfind("Add", 0) == 0) calls.push_back(call);
  }
  return calls;
}

RecordingViewerTest::RecordingViewerTest() : app(WithScript(RecordingWorldScript())) {}

void RecordingViewerTest::SetUp() {
  const auto found = app.WaitForWindow(kViewerTitle);
  ASSERT_TRUE(found) << app.Stderr();
  window = *found;
  app.MoveTo(window, 250, 250);
  app.Focus(window);
}

void RecordingViewerTest::PointAt(int x, int y) {
  app.MoveTo(window, x, y);
  Pause(0.3);
}

std::vector<ScriptCall> RecordingViewerTest::WaitForCalls(std::size_t count) {
  // 200 polls of 0.05 s make about ten seconds; after that the calls so far are returned, possibly
  // fewer than count.
  for (int i = 0; i < 200; ++i) {
    const auto calls = ParseScriptCalls(app.Stdout());
    if (calls.size() >= count) return calls;
    Pause(0.05);
  }
  return ParseScriptCalls(app.Stdout());
}
