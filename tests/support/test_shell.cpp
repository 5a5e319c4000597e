/*
 * Builds members in declaration order so the shell's parts exist first, then starts the timer and
 * sets the camera's start pose.
 */
#include "support/test_shell.h"

#include <utility>

#include "app/init_scene.h"

TestShell::TestShell(const std::string& script, ErrorBox errorBox,
                     std::optional<CounterSource> counter)
    : scriptFile(script),
      timer(counter ? std::move(*counter) : clock.Source()),
      scriptHost(std::move(errorBox), scriptFile.Path()),
      shell(textureCache, timer, camera, scriptHost) {
  timer.Start();
  SetStartPose(camera);
}
