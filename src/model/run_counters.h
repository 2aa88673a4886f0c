// The run's five counters, which the panel shows and the summary closes
// with: RunCounter names one, RunCounters holds their values.
#ifndef TALVERN_MODEL_RUN_COUNTERS_H_
#define TALVERN_MODEL_RUN_COUNTERS_H_

#include <cstdint>

namespace talvern {

enum class RunCounter { kVerified, kOffline, kAdded, kRemoved, kTotalPlaced };
constexpr int kRunCounterCount = 5;

struct RunCounters {
  std::int64_t verified = 0;
  std::int64_t offline = 0;
  std::int64_t added = 0;
  std::int64_t removed = 0;
  std::int64_t totalPlaced = 0;

  std::int64_t& of(RunCounter counter) {
    switch (counter) {
      case RunCounter::kVerified:
        return verified;
      case RunCounter::kOffline:
        return offline;
      case RunCounter::kAdded:
        return added;
      case RunCounter::kRemoved:
        return removed;
      case RunCounter::kTotalPlaced:
        break;
    }
    return totalPlaced;
  }
};

}  // namespace talvern

#endif  // TALVERN_MODEL_RUN_COUNTERS_H_
