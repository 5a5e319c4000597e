// A viewer whose window is not shown draws no frames, and must not spin a
// processor core asking for them.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/app_run.h"

namespace {

// Update writes how many frames it has run into frames.txt.
const std::string kCountingWorld = FixedWorldScript(0.25, 0.5, 0.75, 0, R"(
local frames = 0
function Update(dt, zero)
  frames = frames + 1
  local file = io.open("frames.txt", "w")
  file:write(frames)
  file:close()
end
)");

long Frames(const AppRun& app) {
  const std::string text = ReadFile(app.Directory() + "/frames.txt");
  return text.empty() ? 0 : std::stol(text);
}

// Frames resume within milliseconds; the wall-time bound only catches a
// viewer that never draws again.
bool WaitForFrames(const AppRun& app, long frames) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Frames(app) < frames) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Pause(0.05);
  }
  return true;
}

// The viewer may draw a few frames more before it reads an unmap: the count
// once it has stood still for a second.
long WaitUntilFramesStop(const AppRun& app) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  long frames = Frames(app);
  for (int still = 0; still < 10 && std::chrono::steady_clock::now() < deadline;) {
    Pause(0.1);
    const long now = Frames(app);
    still = now == frames ? still + 1 : 0;
    frames = now;
  }
  return frames;
}

TEST(HiddenWindow, AnUnmappedViewerIdlesAndDrawsAgainWhenMapped) {
  AppRun app(WithScript(kCountingWorld));
  const auto window = app.WaitForWindow(kViewerTitle);
  ASSERT_TRUE(window) << app.Stderr();
  ASSERT_TRUE(WaitForFrames(app, 10));
  const std::string id = std::to_string(*window);

  RunCommand("xdotool windowunmap --sync " + id);
  const long framesHidden = WaitUntilFramesStop(app);
  const double before = app.ProcessorSeconds();
  Pause(3.0);
  const double used = app.ProcessorSeconds() - before;
  // A busy machine only lowers this figure.
  EXPECT_LT(used, 0.3) << "processor seconds while hidden for 3 s";
  EXPECT_EQ(Frames(app), framesHidden);

  RunCommand("xdotool windowmap --sync " + id);
  EXPECT_TRUE(WaitForFrames(app, framesHidden + 10)) << "no frames after mapping again";
  EXPECT_TRUE(app.Running());
}

}  // namespace
