#include "app/frame_limit.h"

#include <charconv>
#include <cstring>

std::optional<long> ParseFrameLimit(const char* text) {
  if (text == nullptr) return 0;
  const char* end = text + std::strlen(text);
  long limit = 0;
  // from_chars takes no sign, space or exponent, and reports an overflow.
  const auto [stop, error] = std::from_chars(text, end, limit);
  if (error != std::errc{} || stop != end || limit <= 0) return std::nullopt;
  return limit;
}
