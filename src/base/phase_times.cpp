/*
 * Keeps each phase as the seconds between two clock readings, in a fixed array that Print later
 * walks.
 */
#include "base/phase_times.h"

#include <cstdio>
#include <cstdlib>

namespace talvern {

PhaseTimes::PhaseTimes() {
  const char* wanted = std::getenv("TALVERN_PHASE_TIMES");
  on_ = wanted != nullptr && *wanted != '\0';
  if (on_) {
    last_ = Clock::now();
  }
}

void PhaseTimes::Mark(const char* name) {
  // With all 16 places taken a further mark is dropped, so no write passes the array's end.
  if (!on_ || count_ == phases_.size()) {
    return;
  }
  const Clock::time_point now = Clock::now();
  phases_[count_++] = Phase{name, std::chrono::duration<double>(now - last_).count()};
  last_ = now;
}

void PhaseTimes::Print() const {
  for (std::size_t i = 0; i < count_; ++i) {
    std::fprintf(stderr, "talvern phase %s %.6f\n", phases_[i].name, phases_[i].seconds);
  }
}

}  // namespace talvern
