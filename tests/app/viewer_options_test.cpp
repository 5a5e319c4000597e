/*
 * Tests ParseViewerOptions, which returns nullopt on success or a one-line problem. Window-system
 * options such as -display and -geometry pass without counting as world options; each world option
 * reaches its own field, placements ordered by time; and every refusal names the option, escapes
 * control characters and stays short whatever the value's length.
 */
#include "app/viewer_options.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// ParseViewerOptions takes words[0] as the program's name, as argv does, so the helper puts one in
// front.
std::optional<std::string> Parse(std::vector<std::string> words, ViewerOptions& options) {
  words.insert(words.begin(), "tendwell");
  return ParseViewerOptions(words, options);
}

TEST(ViewerOptions, NoneLeaveTheDefaultWorldAsItAlwaysRan) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{}, {"-display", ":7"}, {"-geometry", "100x100", "-iconic", "-sync"}}) {
    ViewerOptions options;
    EXPECT_EQ(Parse(words, options), std::nullopt);
    // With only window-system options, no world option counts as given and the script stays empty.
    EXPECT_FALSE(options.WorldOptionsGiven());
    EXPECT_TRUE(options.script.empty());
  }
}

TEST(ViewerOptions, EachOptionReachesItsField) {
  ViewerOptions options;
  ASSERT_EQ(Parse({"--script", "worlds/maze.lua", "--set", "WALK_SPEED=4", "--seed", "7", "--speed", "0.5", "--dt",
                   "0.1", "--place", "wall@5.5,5.5@2", "--place", "food@1,2"},
                  options),
            std::nullopt);
  EXPECT_TRUE(options.WorldOptionsGiven());
  EXPECT_EQ(options.script, "worlds/maze.lua");
  ASSERT_EQ(options.settings.size(), 1u);
  EXPECT_EQ(options.settings[0].name, "WALK_SPEED");
  EXPECT_EQ(options.settings[0].value, 4.0);
  EXPECT_EQ(options.seed, 7u);
  EXPECT_EQ(options.speed, 0.5);
  EXPECT_EQ(options.dt, 0.1);
  // By time, and each in the frame of dt that holds its time, as the runner
  // finds it: t = 2 starts frame 21 of 0.1 s.
  ASSERT_EQ(options.placements.size(), 2u);
  // Food, given second but with no time, falls in frame 1 and sorts first; the wall at t = 2 comes
  // after it.
  EXPECT_STREQ(options.placements[0].function, "AddFood");
  EXPECT_EQ(options.placements[0].frame, 1);
  EXPECT_STREQ(options.placements[1].function, "AddWall");
  EXPECT_EQ(options.placements[1].frame, 21);
}

TEST(ViewerOptions, BadOnesAreRefusedInOneLineNamingTheOption) {
  struct Case {
    std::vector<std::string> words;
    const char* problem;
  };
  // Each case's text need only appear in the problem; the misspellings also get the nearest known
  // name, 1e999 is out of double range, and 1e6 is over the 1000 cap.
  const Case cases[] = {
      {{"--scrpt", "w.lua"}, "unknown option '--scrpt' (did you mean --script?)"},
      {{"--set"}, "--set needs a value"},
      {{"--set", "WALK_SPEED=0x2"}, "--set needs NAME=VALUE"},
      {{"--set", "WALK_SPEED= 4"}, "--set needs NAME=VALUE"},
      {{"--set", "2FAST=1"}, "--set needs NAME=VALUE"},
      {{"--set", "WALK_SPEED=1e999"}, "--set needs NAME=VALUE"},
      {{"--seed", "0"}, "--seed needs a whole number"},
      {{"--speed", "0"}, "--speed needs a number above 0"},
      {{"--speed", "1e6"}, "--speed needs a number above 0 and at most 1000"},
      {{"--dt", "-0.1"}, "--dt needs a number above 0"},
      {{"--dt", "nan"}, "--dt needs a number above 0"},
      {{"--place", "wal@2.5,7.5"}, "no kind 'wal' (did you mean wall?)"},
      {{"--place", "wall@2.5"}, "the cell must be two numbers X,Z"},
      {{"--place", "wall@2.5,7.5@-1"}, "the time after the second @"},
      {{"--script", ""}, "--script needs a path"},
      // On the one line, however the value was typed, and short.
      {{"--speed", "1\n"}, "--speed needs a number above 0 and at most 1000: '1\\n'"},
      {{"--set", "A=1\r"}, "'A=1\\r'"},
      {{"--place", std::string(100000, 'x')}, "\u2026 (100000 bytes)'"},
      {{"--\nscript", "w.lua"}, "unknown option '--\\nscript'"},
  };
  for (const Case& c : cases) {
    ViewerOptions options;
    const auto problem = Parse(c.words, options);
    ASSERT_TRUE(problem) << c.words[0];
    EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
    // A newline or carriage return in a value is shown as \n or \r, and the 100000-byte value is
    // cut to an ellipsis and its byte count, so every problem is one line under 500 bytes.
    EXPECT_EQ(problem->find('\n'), std::string::npos) << *problem;
    EXPECT_LT(problem->size(), 500u);
  }
}

}  // namespace
