/*
 * Tests FrameTimer on a FakeCounter whose count and frequency the test sets. Start marks a count;
 * each Tick sets Delta to the seconds since the tick before, or since Start for the first, and
 * Total to the seconds since Start. FramesPerSecond is 1 / Delta, for example 1 / 2.5 = 0.4.
 */
#include "app/frame_timer.h"

#include <gtest/gtest.h>

#include "support/fake_counter.h"

namespace {

TEST(FrameTimer, BeforeTheFirstTickTheFrameTimeIsATenMillionthOfASecond) {
  FakeCounter counter;
  FrameTimer timer(counter.Source());
  timer.Start();
  // Before any tick the frame time is 1e-7 instead of zero, so the rate stays finite at
  // 10,000,000.
  EXPECT_DOUBLE_EQ(timer.Delta(), 1e-7);
  EXPECT_DOUBLE_EQ(timer.FramesPerSecond(), 10000000.0);
  EXPECT_DOUBLE_EQ(timer.Total(), 0.0);
}

TEST(FrameTimer, TicksMeasureFromTheSameStart) {
  FakeCounter counter;
  FrameTimer timer(counter.Source());
  counter.now = 200;
  timer.Start();
  struct Step {
    std::int64_t count;
    double delta;
    double total;
  };
  // At the counter's default frequency a count is a millisecond: 216 - 200 = 16 gives 0.016 s, 250
  // - 216 = 34 gives 0.034 s with total 0.05, and the same count again gives 0 with the total
  // unchanged.
  const Step steps[] = {{216, 0.016, 0.016}, {250, 0.034, 0.05}, {250, 0.0, 0.05}};
  for (const Step& step : steps) {
    counter.now = step.count;
    timer.Tick();
    EXPECT_NEAR(timer.Delta(), step.delta, 1e-12) << "at count " << step.count;
    EXPECT_NEAR(timer.Total(), step.total, 1e-12) << "at count " << step.count;
  }
}

TEST(FrameTimer, TheFirstTickSpansEverythingSinceStart) {
  FakeCounter counter;
  counter.frequency = 1000000000;
  FrameTimer timer(counter.Source());
  counter.now = 5'000'000'000;
  timer.Start();
  counter.now += 2'500'000'000;  // start-up: script, window, textures
  timer.Tick();
  EXPECT_DOUBLE_EQ(timer.Delta(), 2.5);
  EXPECT_DOUBLE_EQ(timer.FramesPerSecond(), 0.4);
}

TEST(FrameTimer, TheMonotonicClockCountsNanosecondsForward) {
  FrameTimer timer;
  timer.Start();
  timer.Tick();
  const double first = timer.Total();
  timer.Tick();
  EXPECT_GE(timer.Total(), first);
  EXPECT_GE(timer.Delta(), 0.0);
  // The real counter ticks in nanoseconds, so its frequency is 10^9 a second.
  EXPECT_EQ(MonotonicCounter().frequency(), 1000000000);
}

}  // namespace
