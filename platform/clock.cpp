/*
 * Monotonic time as a nanosecond count, with its ticks per second.
 */
#include <ctime>

#include "platform/platform.h"

std::int64_t MonotonicCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Widened before multiplying so the nanosecond product fits in 64 bits.
  return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

std::int64_t MonotonicFrequency() { return 1000000000; }
