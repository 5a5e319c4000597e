/*
 * Turns option text into values, checking each text's shape before converting it. Each parser
 * writes out only on success and otherwise returns one line that quotes the text. ParseNumber
 * underlies settings, placement coordinates and times, and the frame time. DecimalShape refuses
 * forms that strtod would accept on its own, such as blanks, hexadecimal, inf and nan. FrameAt
 * maps a simulated time to a 1-based frame index.
 */
#include "script/world_options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "script/near_names.h"
#include "script/shown_text.h"
#include "script/world_contract.h"

namespace {

// srand takes an unsigned int.
constexpr unsigned long long kMaxSeed = 4294967295ull;
// A frame that starts this close to a time counts as starting at it.
constexpr double kFrameSlack = 1e-9;

bool Digit(char c) { return c >= '0' && c <= '9'; }

// How many digits start text.
std::size_t Digits(std::string_view text) {
  return static_cast<std::size_t>(std::find_if_not(text.begin(), text.end(), Digit) - text.begin());
}

// Steps past an optional sign, whole digits, an optional fraction and an optional exponent, then
// requires that nothing is left. "1.", ".5" and "1e+3" pass; ".", "+", "1e" and " 1" fail.
bool DecimalShape(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  const std::size_t whole = Digits(text);
  text.remove_prefix(whole);
  std::size_t fraction = 0;
  if (!text.empty() && text[0] == '.') {
    text.remove_prefix(1);
    fraction = Digits(text);
    text.remove_prefix(fraction);
  }
  if (whole + fraction == 0) return false;
  if (!text.empty() && (text[0] == 'e' || text[0] == 'E')) {
    text.remove_prefix(1);
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
    const std::size_t exponent = Digits(text);
    if (exponent == 0) return false;
    text.remove_prefix(exponent);
  }
  return text.empty();
}

// The first character must be a letter or an underscore; later characters may also be digits.
bool IsLuaName(std::string_view name) {
  const auto letter = [](char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (name.empty() || !letter(name.front())) return false;
  return std::all_of(name.begin(), name.end(), [&](char c) { return letter(c) || Digit(c); });
}

// On one line and short, however the text was given.
std::string Quoted(std::string_view text) { return "'" + ShownText(text) + "'"; }

}  // namespace

bool ParseNumber(std::string_view text, double& out) {
  if (!DecimalShape(text)) return false;
  const std::string copy(text);
  errno = 0;
  // Only text of the checked shape reaches strtod, so no end pointer is needed. errno is cleared
  // first so that an ERANGE comes from this call, as for "1e400".
  const double value = std::strtod(copy.c_str(), nullptr);
  if (errno == ERANGE || !std::isfinite(value)) return false;
  out = value;
  return true;
}

OptionProblem ParseSetting(std::string_view text, Setting& out) {
  const std::size_t equals = text.find('=');
  double value = 0.0;
  // The name is the text before the first '=' and the value the text after it. "a=b=1" fails
  // because "b=1" is not a number.
  if (equals == std::string_view::npos || !IsLuaName(text.substr(0, equals)) ||
      !ParseNumber(text.substr(equals + 1), value)) {
    return "--set needs NAME=VALUE, a global's name and a decimal number: " + Quoted(text);
  }
  out.name = text.substr(0, equals);
  out.value = value;
  return std::nullopt;
}

OptionProblem ParsePlacement(std::string_view text, Placement& out) {
  const auto bad = [&](const std::string& why) {
    return "bad placement " + Quoted(text) + ": " + why + " (want KIND@X,Z[@T])";
  };
  const std::size_t at = text.find('@');
  if (at == std::string_view::npos) return bad("no KIND@ before the cell");
  const std::string_view kind = text.substr(0, at);
  const auto found = std::find_if(std::begin(kPlacementFunctions), std::end(kPlacementFunctions),
                                  [&](const PlacementFunction& k) { return k.kind == kind; });
  if (found == std::end(kPlacementFunctions)) {
    std::vector<std::string> kinds;
    for (const PlacementFunction& k : kPlacementFunctions) kinds.emplace_back(k.kind);
    const auto nearest = NearestName(kind, kinds);
    // With no near kind, the message lists the kinds instead.
    return bad("no kind " + Quoted(kind) +
               (nearest ? " (did you mean " + *nearest + "?)" : " (food, water, caffeine or wall)"));
  }
  // Built in a local so that out stays untouched on any failure; frame keeps its default of 1
  // here.
  Placement placement;
  placement.function = found->function;
  std::string_view rest = text.substr(at + 1);
  const std::size_t timeAt = rest.find('@');
  if (timeAt != std::string_view::npos) {
    if (!ParseNumber(rest.substr(timeAt + 1), placement.time) || placement.time < 0.0) {
      return bad("the time after the second @ must be a number of 0 or more");
    }
    rest = rest.substr(0, timeAt);
  }
  const std::size_t comma = rest.find(',');
  // Only the first comma splits the cell, so "3,4,5" fails because "4,5" is not a number.
  if (comma == std::string_view::npos || !ParseNumber(rest.substr(0, comma), placement.x) ||
      !ParseNumber(rest.substr(comma + 1), placement.z)) {
    return bad("the cell must be two numbers X,Z");
  }
  out = placement;
  return std::nullopt;
}

OptionProblem ParseSeed(std::string_view text, std::uint64_t& out) {
  // Digits only: strtoull itself would skip blanks and wrap a minus sign
  // round to a huge number. 0 is left out because srand treats it as 1.
  const bool digits = !text.empty() && text.size() <= 10 && Digits(text) == text.size();
  const unsigned long long seed = digits ? std::strtoull(std::string(text).c_str(), nullptr, 10) : 0;
  if (seed < 1 || seed > kMaxSeed) return "--seed needs a whole number from 1 to 4294967295: " + Quoted(text);
  out = seed;
  return std::nullopt;
}

OptionProblem ParseFrameTime(std::string_view text, double& out) {
  double dt = 0.0;
  if (!ParseNumber(text, dt) || dt <= 0.0) return "--dt needs a number above 0: " + Quoted(text);
  out = dt;
  return std::nullopt;
}

long FrameAt(double time, double dt, long frames) {
  // The slack absorbs division error. With dt 0.1 and time 0.3, the quotient is just under 3; the
  // slack lifts it to 3, and the result is frame 4, which starts at 0.3. The clamp sends time 1.0
  // with 10 frames to frame 10, not 11.
  const double index = std::floor(time / dt + kFrameSlack) + 1.0;
  return index >= static_cast<double>(frames) ? frames : static_cast<long>(index);
}
