// core/host: the room of the operating system: paths found whatever their case, directory search, clock.
#include "core/host/clock.h"

#include <sys/time.h>
#include <time.h>

namespace carrack {
namespace {
std::function<ClockReading()>& source() {
  static std::function<ClockReading()> s;
  return s;
}
}  // namespace

ClockReading readClock() {
  if (source()) return source()();
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  time_t t = tv.tv_sec;
  struct tm tm;
  localtime_r(&t, &tm);
  ClockReading c;
  c.year = tm.tm_year + 1900;
  c.month = tm.tm_mon + 1;
  c.day = tm.tm_mday;
  c.weekday = tm.tm_wday;
  c.hour = tm.tm_hour;
  c.minute = tm.tm_min;
  c.second = tm.tm_sec;
  c.hundredths = int(tv.tv_usec / 10000);
  return c;
}

void setClockSource(std::function<ClockReading()> s) { source() = std::move(s); }

}  // namespace carrack
