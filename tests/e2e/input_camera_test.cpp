// Looking and walking with real input events, seen through the cell that a
// key-1 placement reports for a pointer that stays put.

#include <gtest/gtest.h>

#include "support/app_run.h"
#include "support/recording_world.h"

namespace {

class InputCameraTest : public RecordingViewerTest {
protected:
  // Places food under the pointer and returns what the script was given.
  ScriptCall Probe() {
    const std::size_t before = ParseScriptCalls(app.Stdout()).size();
    Pause(0.2);  // a frame picks after whatever moved last
    app.Key("1");
    const auto calls = WaitForCalls(before + 1);
    if (calls.size() > before) return calls.back();
    ADD_FAILURE() << "no placement: " << app.Stdout() << app.Stderr();
    return {};
  }
};

TEST_F(InputCameraTest, ALeftDragTurnsTheViewAndAPlainMoveDoesNot) {
  PointAt(250, 250);
  const ScriptCall start = Probe();
  EXPECT_NEAR(start.x, 11.0, 2e-3);  // straight ahead of the start pose
  EXPECT_NEAR(start.z, 8.9338, 2e-3);

  // Moving about with no button held, then back.
  PointAt(330, 250);
  PointAt(120, 400);
  PointAt(250, 250);
  const ScriptCall afterMove = Probe();
  EXPECT_NEAR(afterMove.x, start.x, 1e-4);
  EXPECT_NEAR(afterMove.z, start.z, 1e-4);

  // 80 pixels to the right turns the sight 20 degrees to the right, which
  // looking along +z is towards -x; the pointer comes back without a button.
  app.ButtonDown(1);
  PointAt(330, 250);
  app.ButtonUp(1);
  PointAt(250, 250);
  const ScriptCall afterDrag = Probe();
  EXPECT_NEAR(afterDrag.x, 6.0634, 2e-3);
  EXPECT_NEAR(afterDrag.z, 8.0633, 2e-3);
}

TEST_F(InputCameraTest, WAndSMoveTheEyeAlongTheLineOfSight) {
  // Off the centre, the picked point moves out as the eye backs away along
  // the sight and in as it comes nearer; the row level with the centre stays
  // at the same depth since the eye never leaves the line of sight.
  PointAt(0, 250);
  const ScriptCall start = Probe();
  EXPECT_NEAR(start.x, 22.7371, 2e-3);

  app.Key("s");
  const ScriptCall back = Probe();
  EXPECT_GT(back.x, start.x + 1e-3);

  app.Key("w");
  const ScriptCall forward = Probe();
  EXPECT_LT(forward.x, back.x - 1e-3);

  for (const ScriptCall& call : {start, back, forward}) EXPECT_NEAR(call.z, 8.9338, 2e-3);
}

}  // namespace
