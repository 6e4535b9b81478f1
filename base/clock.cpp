#include "base/clock.h"
#include <windows.h>
#include <climits>

namespace PerfClock {
int64_t frequency = 0;
int64_t now = 0;
int32_t nowMs = 0;
int64_t origin = 0;

void Init() {
  LARGE_INTEGER v;
  QueryPerformanceFrequency(&v);
  frequency = v.QuadPart;
  QueryPerformanceCounter(&v);
  now = v.QuadPart;
  origin = now;
  nowMs = 0;
}

int64_t Sample() {
  if (frequency <= 0) Init();
  LARGE_INTEGER v;
  QueryPerformanceCounter(&v);
  now = v.QuadPart;
  // Counted from Init: no jump at the first sample and no wrap from the
  // host's uptime.
  int64_t ms = ((now - origin) * 1000) / frequency;
  nowMs = static_cast<int32_t>(static_cast<uint32_t>(ms));
  return ms;
}
}  // namespace PerfClock

RateCounter::RateCounter()
    : rate(INT32_MAX), granularity(0), cap(0), start(0), ticksPerGranule(0), due(0), granted(0),
      elapsedLimit(INT64_MAX / INT32_MAX) {}

void RateCounter::SetRate(int32_t newRate, int32_t newGranularity, int32_t newCap) {
  cap = newCap < 0 ? 0 : newCap;
  rate = newRate <= 0 ? INT32_MAX : newRate;
  granularity = newGranularity <= 0 ? 1 : newGranularity;
  const int64_t f = PerfClock::frequency;
  ticksPerGranule = (static_cast<int64_t>(granularity) * f) / rate;
  // Ticks of 2^31 units, rounded up, and never past what the multiply allows.
  int64_t limit = INT64_MAX / rate;
  if (f > 0 && f <= INT64_MAX / (int64_t(1) << 31)) {
    int64_t full = ((int64_t(1) << 31) * f + rate - 1) / rate;
    if (full < limit) limit = full;
  }
  elapsedLimit = limit;
}

void RateCounter::Restart() { start = PerfClock::now; }

int32_t RateCounter::Poll(int32_t clamp) {
  int64_t elapsed = PerfClock::now - start;
  if (elapsed < ticksPerGranule || elapsed <= 0 || PerfClock::frequency <= 0) {
    due = 0;
    granted = 0;
    return 0;
  }
  // A long host stall must not overflow the multiply into a negative grant.
  if (elapsed > elapsedLimit) elapsed = elapsedLimit;
  int64_t units = (elapsed * rate) / PerfClock::frequency;
  if (units > INT32_MAX) units = INT32_MAX;
  due = static_cast<int32_t>(units);
  if (clamp != 0 && due > cap) {
    granted = cap;
    start = PerfClock::now;
    return cap;
  }
  granted = due;
  return due;
}

void RateCounter::Consume(int32_t n) { start += (static_cast<int64_t>(n) * PerfClock::frequency) / rate; }
