// Pacing clocks: the shared performance-counter sample and the counters that
// turn elapsed host time into emulated units.
#pragma once
#include <cstdint>

namespace PerfClock {
extern int64_t frequency;  // ticks per second
extern int64_t now;        // last sample
extern int32_t nowMs;      // milliseconds since the Init sample, cut to 32 bits
extern int64_t origin;     // the Init sample, from which nowMs counts
void Init();
// Takes a new sample; returns the milliseconds since Init.
int64_t Sample();
}  // namespace PerfClock

class RateCounter {
 public:
  int32_t rate, granularity, cap;
  int64_t start, ticksPerGranule;
  int32_t due, granted;
  // Elapsed ticks past which the units due exceed 2^31 - 1 anyway; the poll
  // clamps to it so that the multiply cannot overflow.
  int64_t elapsedLimit;

  RateCounter();
  void SetRate(int32_t rate, int32_t granularity, int32_t cap);
  void Restart();
  int32_t Poll(int32_t clamp);
  void Consume(int32_t n);
};
