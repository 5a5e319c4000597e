#include "app/commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/glut_codes.h"
#include "support/test_shell.h"

namespace fs = std::filesystem;

namespace {

// Each placement function records its code and arguments in globals and
// prints a line, so tests see both what was called and in which order.
constexpr char kRecordingWorld[] = R"(
calls = 0
lastCall = 0
lastX = 0
lastZ = 0
local function Recorder(name, code)
  return function(x, z)
    calls = calls + 1
    lastCall = code
    lastX = x
    lastZ = z
    print(string.format("%s %.4f %.4f", name, x, z))
    io.stdout:flush()
  end
end
AddFood = Recorder("AddFood", 1)
AddWater = Recorder("AddWater", 2)
AddCaffeine = Recorder("AddCaffeine", 3)
AddWall = Recorder("AddWall", 4)
)";

// Standard output redirected into a file for the lifetime of the object.
// Text() reads the file without flushing the stream first, so it shows only
// what the code under test flushed itself.
class StdoutCapture {
public:
  StdoutCapture() : path(fs::temp_directory_path() / ("commands-test-" + std::to_string(getpid()))) {
    std::fflush(stdout);
    saved = dup(fileno(stdout));
    FILE* file = std::fopen(path.c_str(), "w");
    dup2(fileno(file), fileno(stdout));
    std::fclose(file);
  }
  ~StdoutCapture() {
    std::fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    fs::remove(path);
  }
  std::string Text() const {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

private:
  fs::path path;
  int saved = -1;
};

class CommandsTest : public testing::Test {
protected:
  explicit CommandsTest(const std::string& script = kRecordingWorld)
      : objects(script, [this](const char* text) { boxes.emplace_back(text); }) {}

  // Advances the clock by one frame of the given length.
  void Frame(std::int64_t milliseconds) {
    objects.clock.now += milliseconds;
    objects.timer.Tick();
  }

  double Global(const char* name) { return objects.scriptHost.GetNumber(name); }

  std::vector<std::string> boxes;
  TestShell objects;
  Camera& camera = objects.camera;
  Shell& shell = objects.shell;
};

struct Placement {
  int code;  // 1 AddFood, 2 AddWater, 3 AddCaffeine, 4 AddWall
  const char* name;
};
constexpr Placement kPlacements[] = {
    {1, "AddFood"}, {2, "AddWater"}, {3, "AddCaffeine"}, {4, "AddWall"}};

TEST_F(CommandsTest, KeysOneToFourPlaceAtThePickedPointWithoutPrinting) {
  shell.pickedPoint = {3.2f, 0.75f, 7.9f};
  for (const Placement& p : kPlacements) {
    StdoutCapture out;
    HandleKey(shell, static_cast<unsigned char>('0' + p.code));
    EXPECT_EQ(Global("lastCall"), p.code) << p.name;
    // The sums are formed in double from the stored floats.
    EXPECT_EQ(Global("lastX"), static_cast<double>(3.2f) + 0.5) << p.name;
    EXPECT_EQ(Global("lastZ"), static_cast<double>(7.9f) + 0.5) << p.name;
    EXPECT_NEAR(Global("lastX"), 3.7, 1e-6);
    EXPECT_NEAR(Global("lastZ"), 8.4, 1e-6);
    EXPECT_EQ(out.Text(), std::string(p.name) + " 3.7000 8.4000\n");
  }
  EXPECT_EQ(Global("calls"), 4);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(CommandsTest, BeforeTheFirstFrameAPlacementPassesHalfAndHalf) {
  HandleKey(shell, '1');
  EXPECT_EQ(Global("lastX"), 0.5);
  EXPECT_EQ(Global("lastZ"), 0.5);
}

TEST_F(CommandsTest, MenuEntriesPrintTheirValueFirstThenPlace) {
  shell.pickedPoint = {3.2f, 0.0f, 7.9f};
  for (const Placement& p : kPlacements) {
    StdoutCapture out;
    HandleMenu(shell, p.code);
    EXPECT_EQ(Global("lastCall"), p.code);
    EXPECT_EQ(Global("lastX"), static_cast<double>(3.2f) + 0.5);
    EXPECT_EQ(Global("lastZ"), static_cast<double>(7.9f) + 0.5);
    EXPECT_EQ(out.Text(), "Menu Callback: " + std::to_string(p.code) + "\n" + p.name +
                              " 3.7000 8.4000\n");
  }
  EXPECT_EQ(Global("calls"), 4);
}

TEST_F(CommandsTest, MenuValuesOutsideTheTableOnlyPrint) {
  const Camera before = camera;
  for (int value : {0, 6, -1, 49, 27}) {
    StdoutCapture out;
    HandleMenu(shell, value);
    EXPECT_EQ(out.Text(), "Menu Callback: " + std::to_string(value) + "\n");
  }
  EXPECT_EQ(Global("calls"), 0);
  EXPECT_EQ(camera.position, before.position);
}

TEST_F(CommandsTest, WASDStepFiveHundredTimesTheLastFrameTime) {
  Frame(20);  // k = 0.02 s x 500 = 10 units
  const Vec3 view = camera.view, left = camera.left;
  struct Case {
    unsigned char key;
    Vec3 step;
  };
  const Case cases[] = {
      {'w', view * 10.0f},  {'W', view * 10.0f},  {'s', view * -10.0f}, {'S', view * -10.0f},
      {'a', left * 10.0f},  {'A', left * 10.0f},  {'d', left * -10.0f}, {'D', left * -10.0f},
  };
  for (const Case& c : cases) {
    const Vec3 start{10.5f, 25.0f, -6.0f};
    camera.position = start;
    HandleKey(shell, c.key);
    const Vec3 moved = camera.position - start;
    EXPECT_NEAR(moved.x, c.step.x, 1e-4f) << c.key;
    EXPECT_NEAR(moved.y, c.step.y, 1e-4f) << c.key;
    EXPECT_NEAR(moved.z, c.step.z, 1e-4f) << c.key;
    // Stepping never turns the camera.
    EXPECT_EQ(camera.view, view);
    EXPECT_EQ(camera.left, left);
  }
  // W goes along the line of sight, down included: about (0, -8.66, 5).
  camera.position = {10.5f, 25.0f, -6.0f};
  HandleKey(shell, 'w');
  EXPECT_NEAR(camera.position.y, 25.0f - 8.660254f, 1e-4f);
  EXPECT_NEAR(camera.position.z, -1.0f, 1e-4f);

  // Each key event is one step, scaled by the frame time it follows.
  Frame(2);
  camera.position = {0, 10, 0};
  HandleKey(shell, 'a');
  HandleKey(shell, 'a');
  EXPECT_NEAR(camera.position.x, 2.0f, 1e-4f);
}

TEST_F(CommandsTest, KeysOutsideTheTableChangeNothing) {
  shell.pickedPoint = {3.2f, 0.0f, 7.9f};
  Frame(20);
  const std::string table = "\x1b" "1234wWsSaAdD";
  const Vec3 position = camera.position;
  for (int key = 0; key < 256; ++key) {
    if (table.find(static_cast<char>(key)) != std::string::npos) continue;
    HandleKey(shell, static_cast<unsigned char>(key));
    ASSERT_EQ(camera.position, position) << "key " << key;
  }
  EXPECT_EQ(camera.pitch, 60.0f);
  EXPECT_EQ(camera.yaw, 0.0f);
  EXPECT_EQ(Global("calls"), 0);
  EXPECT_FALSE(shell.input.lookHeld);
  EXPECT_FALSE(shell.input.flyHeld);
}

// GLUT's codes as the callback gets them: button 0 left, 1 middle, 2 right, 3
// the wheel; state 0 down, 1 up.
TEST_F(CommandsTest, LeftAndMiddleButtonsHoldLookAndFly) {
  struct Case {
    int button, state;
    bool lookHeld, flyHeld;
  };
  // Applied in order, each from the state the one before left.
  const Case cases[] = {
      {0, 0, true, false},   // left down
      {1, 0, true, true},    // middle down
      {2, 0, true, true},    // right: the menu's, nothing here
      {2, 1, true, true},
      {0, 7, true, true},    // no such state
      {3, 0, true, true},    // wheel
      {0, 1, false, true},   // left up
      {1, 1, false, false},  // middle up
  };
  for (const Case& c : cases) {
    if (const auto event = ButtonEventFromGlut(c.button, c.state)) {
      HandleMouseButton(shell.input, event->button, event->down);
    }
    EXPECT_EQ(shell.input.lookHeld, c.lookHeld) << c.button << "/" << c.state;
    EXPECT_EQ(shell.input.flyHeld, c.flyHeld) << c.button << "/" << c.state;
  }
}

TEST_F(CommandsTest, MotionWithoutTheLeftButtonOnlyTracksThePointer) {
  HandleMotion(shell.input, camera, 120, 80);
  EXPECT_EQ(shell.input.mouseDeltaX, 120);
  EXPECT_EQ(shell.input.mouseDeltaY, 80);
  HandleMouseButton(shell.input, MouseButton::Middle, true);  // flying does not look
  HandleMotion(shell.input, camera, 100, 95);
  EXPECT_EQ(shell.input.mouseDeltaX, -20);
  EXPECT_EQ(shell.input.mouseDeltaY, 15);
  EXPECT_EQ(shell.input.mouseX, 100.0f);
  EXPECT_EQ(shell.input.mouseY, 95.0f);
  EXPECT_EQ(camera.pitch, 60.0f);
  EXPECT_EQ(camera.yaw, 0.0f);
  // Positions outside the window are taken as they come.
  HandleMotion(shell.input, camera, -30, 900);
  EXPECT_EQ(shell.input.mouseX, -30.0f);
  EXPECT_EQ(shell.input.mouseY, 900.0f);
}

TEST_F(CommandsTest, TheFirstDragMotionIsMeasuredFromTheOrigin) {
  HandleMouseButton(shell.input, MouseButton::Left, true);
  HandleMotion(shell.input, camera, 40, 20);
  EXPECT_FLOAT_EQ(camera.pitch, 65.0f);
  EXPECT_FLOAT_EQ(camera.yaw, -10.0f);
  EXPECT_EQ(shell.input.mouseX, 40.0f);
  EXPECT_EQ(shell.input.mouseY, 20.0f);
}

TEST_F(CommandsTest, ADragTurnsOnlyByTheMovementWhileTheButtonIsHeld) {
  HandleMotion(shell.input, camera, 250, 250);  // free movement first
  HandleMouseButton(shell.input, MouseButton::Left, true);
  HandleMotion(shell.input, camera, 254, 250);
  HandleMotion(shell.input, camera, 258, 246);
  HandleMouseButton(shell.input, MouseButton::Left, false);
  HandleMotion(shell.input, camera, 400, 400);  // released: no more turning
  EXPECT_FLOAT_EQ(camera.yaw, -2.0f);
  EXPECT_FLOAT_EQ(camera.pitch, 59.0f);
  const float pitch = 59.0f * 0.017453292f, yaw = -2.0f * 0.017453292f;
  EXPECT_NEAR(camera.view.x, std::cos(pitch) * std::sin(yaw), 1e-5f);
  EXPECT_NEAR(camera.view.y, -std::sin(pitch), 1e-5f);
  EXPECT_NEAR(camera.view.z, std::cos(pitch) * std::cos(yaw), 1e-5f);
}

class MissingWallTest : public CommandsTest {
protected:
  MissingWallTest() : CommandsTest("function AddFood(x, z) placed = x end\n") {}
};

TEST_F(MissingWallTest, APlacementWithoutItsScriptFunctionShowsTheBoxAndGoesOn) {
  shell.pickedPoint = {1.0f, 0.0f, 2.0f};
  HandleKey(shell, '4');
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(boxes[0].empty());
  HandleKey(shell, '1');
  EXPECT_EQ(Global("placed"), 1.5);
  EXPECT_EQ(boxes.size(), 1u);
}

using CommandsDeathTest = CommandsTest;

TEST_F(CommandsDeathTest, EscapeAndQuitEndTheProcessWithCodeZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Standard output joins standard error in the child, where the matcher
  // reads it: Escape prints nothing, "Quit" its menu line.
  const auto joined = [] {
    std::fflush(stdout);
    dup2(fileno(stderr), fileno(stdout));
  };
  EXPECT_EXIT((joined(), HandleKey(shell, 27)), testing::ExitedWithCode(0), "^$");
  EXPECT_EXIT((joined(), HandleMenu(shell, 5)), testing::ExitedWithCode(0),
              "^Menu Callback: 5\n$");
  EXPECT_EXIT((joined(), Quit(shell.textureCache)), testing::ExitedWithCode(0), "^$");
}

}  // namespace
