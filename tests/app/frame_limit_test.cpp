/*
 * Checks ParseFrameLimit: unset gives 0, meaning no limit; only digits with a value above zero
 * give that value, leading zeros allowed; a sign, space, exponent, fraction, zero, empty text or
 * overflow gives nullopt.
 */
#include "app/frame_limit.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameLimit, APositiveWholeNumberSetsItUnsetMeansNoneAnythingElseIsRefused) {
  struct Case {
    const char* text;
    std::optional<long> limit;
  };
  const Case cases[] = {
      {nullptr, 0},
      {"1", 1},
      {"300", 300},
      {"007", 7},
      {"abc", std::nullopt},
      {"0", std::nullopt},
      {"-5", std::nullopt},
      {"1e3", std::nullopt},
      {"12abc", std::nullopt},
      {"2.5", std::nullopt},
      {"+5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"", std::nullopt},
      {"99999999999999999999999", std::nullopt},  // beyond a long
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseFrameLimit(c.text), c.limit) << (c.text == nullptr ? "unset" : c.text);
  }
}

}  // namespace
