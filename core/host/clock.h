// core/host: the room of the operating system: paths found whatever their case, directory search, clock.
// The system clock as the suite reads it: local date, weekday and time with
// hundredths.
#pragma once
#include <functional>

namespace carrack {

struct ClockReading {
  int year = 1980;    // full year
  int month = 1;      // 1..12
  int day = 1;        // 1..31
  int weekday = 0;    // 0 = Sunday .. 6 = Saturday
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

ClockReading readClock();

// Tests pin the clock; an empty function restores the system clock.
void setClockSource(std::function<ClockReading()> source);

}  // namespace carrack
