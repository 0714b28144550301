// The suite's clock pinned to one reading for as long as the object lives.
#pragma once
#include "core/host/clock.h"

namespace carrack::testing {

class PinnedClock {
 public:
  explicit PinnedClock(ClockReading reading) {
    setClockSource([reading] { return reading; });
  }
  ~PinnedClock() { setClockSource({}); }
  PinnedClock(const PinnedClock&) = delete;
  PinnedClock& operator=(const PinnedClock&) = delete;
};

// Sunday, 7 March 1993, 14:05 and the given seconds.
inline ClockReading march7th1993(int second = 0, int hundredths = 0) {
  return ClockReading{1993, 3, 7, 0, 14, 5, second, hundredths};
}

}  // namespace carrack::testing
