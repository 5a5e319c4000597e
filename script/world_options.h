#pragma once
// What the viewer and the runner both apply to a world from their command
// lines: number settings, placements, a seed and a fixed frame time. One
// parse of each, so that both programs and every tool that hands them on take
// or refuse the same text alike, with the same words.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Placement {
  const char* function = nullptr;  // AddFood, AddWater, AddCaffeine or AddWall
  double x = 0.0;
  double z = 0.0;
  double time = 0.0;
  long frame = 1;  // made before this frame's Update, when the frame time is fixed
};

struct Setting {
  std::string name;
  double value = 0.0;
};

// A finite decimal number: [+-]digits[.digits] or [+-].digits, with an
// optional exponent. No blanks, no hexadecimal, no inf or nan.
bool ParseNumber(std::string_view text, double& out);

// Each option's value: nothing when it is taken, else the problem in one
// line that names the option and quotes the value.
using OptionProblem = std::optional<std::string>;
OptionProblem ParseSetting(std::string_view text, Setting& out);      // --set NAME=VALUE
OptionProblem ParsePlacement(std::string_view text, Placement& out);  // --place KIND@X,Z[@T]
OptionProblem ParseSeed(std::string_view text, std::uint64_t& out);   // --seed N
OptionProblem ParseFrameTime(std::string_view text, double& out);     // --dt DT

// The frame under way at time t, of frames of dt each: the one whose span
// [start, start + dt) holds it, or the last frame for a time at the very end.
long FrameAt(double time, double dt, long frames);
