/*
 * Gives steady time in seconds for measuring and waiting, and the local calendar date from the
 * system's wall clock.
 */
#include <chrono>
#include <ctime>
#include <thread>

#include "disk/clock.h"

namespace talvern {

double SystemClock::Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::SleepUntil(double when) {
  double wait = when - Now();
  if (wait > 0) {
    std::this_thread::sleep_for(std::chrono::duration<double>(wait));
  }
}

CalendarDate SystemClock::Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm counts years from 1900 and months from 0.
  return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace talvern
