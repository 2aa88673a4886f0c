// Time as the run sees it: a monotonic clock for pacing and today's date.
#ifndef TALVERN_DATES_CLOCK_H_
#define TALVERN_DATES_CLOCK_H_

#include "dates/dates.h"

namespace talvern {

class Clock {
 public:
  virtual ~Clock() = default;

  // Seconds since an arbitrary start; never goes backwards.
  virtual double Now() = 0;
  // Returns once Now() has reached `when` (at once if it already has), or
  // earlier when a handled signal arrives meanwhile.
  virtual void SleepUntil(double when) = 0;
  // Today's date in local time.
  virtual CalendarDate Today() = 0;
};

class SystemClock : public Clock {
 public:
  double Now() override;
  void SleepUntil(double when) override;
  CalendarDate Today() override;
};

}  // namespace talvern

#endif  // TALVERN_DATES_CLOCK_H_
