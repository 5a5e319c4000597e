#pragma once
// The program's only clock: seconds since the previous frame and since start.

#include <cstdint>
#include <functional>

// A monotonic counter and its (constant) frequency in counts per second.
struct CounterSource {
  std::function<std::int64_t()> count;
  std::function<std::int64_t()> frequency;
};

// The platform's monotonic clock.
CounterSource MonotonicCounter();

class FrameTimer {
public:
  explicit FrameTimer(CounterSource source = MonotonicCounter());

  void Start();
  // Advances the clock to now; called once per frame.
  void Tick();
  double Delta() const { return delta; }
  double Total() const { return total; }
  // No guard: delta is never 0 before the first tick (1e-7).
  double FramesPerSecond() const { return 1.0 / delta; }

private:
  CounterSource source;
  std::int64_t frequency = 0;
  std::int64_t currentCount = 0;
  std::int64_t startCount = 0;
  double total = 0.0;
  double delta = 1e-7;
};
