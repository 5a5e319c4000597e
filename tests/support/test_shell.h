#pragma once
// The four program-wide objects and a shell over them, built as the viewer's
// start-up builds them, for tests and benchmarks that need their own: the
// world script is written to a file of its own, and the frame timer runs on a
// counter that the test moves by hand unless another is given.

#include <optional>
#include <string>

#include "app/shell.h"
#include "support/fake_counter.h"
#include "support/fixed_world.h"
#include "support/script_file.h"

struct TestShell {
  // The timer is started and the camera is at its start pose.
  explicit TestShell(const std::string& script = FixedWorldScript(),
                     ErrorBox errorBox = [](const char*) {},
                     std::optional<CounterSource> counter = std::nullopt);
  TestShell(const TestShell&) = delete;
  TestShell& operator=(const TestShell&) = delete;

  ScriptFile scriptFile;
  FakeCounter clock;  // counts milliseconds; moves only when the test moves it
  TextureCache textureCache;
  FrameTimer timer;
  Camera camera;
  ScriptHost scriptHost;
  Shell shell;
};
