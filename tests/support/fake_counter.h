#pragma once
// A counter for the frame timer that reads whatever the test sets, so frame
// times are exact and a test moves the clock only when it means to.

#include <cstdint>

#include "app/frame_timer.h"

struct FakeCounter {
  std::int64_t now = 0;
  std::int64_t frequency = 1000;  // ticks per second: now counts milliseconds
  CounterSource Source() {
    return {[this] { return now; }, [this] { return frequency; }};
  }
};
