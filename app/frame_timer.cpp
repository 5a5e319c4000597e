#include "app/frame_timer.h"

#include "platform/platform.h"

CounterSource MonotonicCounter() { return {MonotonicCount, MonotonicFrequency}; }

FrameTimer::FrameTimer(CounterSource source) : source(std::move(source)) {}

void FrameTimer::Start() {
  startCount = source.count();
  total = 0.0;
  currentCount = startCount;
  delta = 1e-7;
}

void FrameTimer::Tick() {
  frequency = source.frequency();
  currentCount = source.count();
  // Both times are measured from the same start, so rounding does not
  // accumulate across frames.
  const double t = static_cast<double>(currentCount - startCount) /
                   static_cast<double>(frequency);
  delta = t - total;
  total = t;
}
