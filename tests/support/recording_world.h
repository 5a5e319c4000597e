#pragma once
// A world script whose placement functions print what they are called with,
// and the reading of those lines back from the program's standard output.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/app_run.h"

// FixedWorldScript() whose AddFood, AddWater, AddCaffeine and AddWall each
// print "<name> <x> <z>" with four decimals and flush at once.
std::string RecordingWorldScript();

struct ScriptCall {
  std::string name;
  double x = 0.0;
  double z = 0.0;
};

// The placement lines of text, in order; other lines are skipped.
std::vector<ScriptCall> ParseScriptCalls(const std::string& text);

// The real viewer on the recording world: its window found, the pointer at
// the window's centre and the keyboard focus on it.
class RecordingViewerTest : public testing::Test {
protected:
  RecordingViewerTest();
  void SetUp() override;

  // Moves the pointer and lets a frame pick the ground under it.
  void PointAt(int x, int y);

  // The placement calls so far, once there are count of them or after about
  // ten seconds, whichever comes first.
  std::vector<ScriptCall> WaitForCalls(std::size_t count);

  AppRun app;
  unsigned long window = 0;
};
