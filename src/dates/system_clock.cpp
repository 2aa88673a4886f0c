#include <time.h>

#include <ctime>

#include "dates/clock.h"

namespace talvern {

double SystemClock::Now() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void SystemClock::SleepUntil(double when) {
  if (when <= Now()) {
    return;
  }
  timespec until{};
  until.tv_sec = static_cast<time_t>(when);
  until.tv_nsec = static_cast<long>((when - static_cast<double>(until.tv_sec)) * 1e9);
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000L;
  }
  // One call, not a loop: a signal cuts the sleep short (EINTR), so a stop
  // asked for during a pause is seen at once.
  (void)::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
}

CalendarDate SystemClock::Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace talvern
