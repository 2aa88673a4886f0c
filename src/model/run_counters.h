// The five counts of a run, which the panel shows and the summary closes with.
#ifndef TALVERN_MODEL_RUN_COUNTERS_H_
#define TALVERN_MODEL_RUN_COUNTERS_H_

#include <cstdint>

namespace talvern {

enum class Counter { kVerified, kOffline, kAdded, kRemoved, kTotalPlaced };
constexpr int kCounterCount = 5;

struct RunCounters {
  std::int64_t verified = 0;
  std::int64_t offline = 0;
  std::int64_t added = 0;
  std::int64_t removed = 0;
  std::int64_t totalPlaced = 0;

  std::int64_t& of(Counter counter) {
    switch (counter) {
      case Counter::kVerified:
        return verified;
      case Counter::kOffline:
        return offline;
      case Counter::kAdded:
        return added;
      case Counter::kRemoved:
        return removed;
      case Counter::kTotalPlaced:
        break;
    }
    return totalPlaced;
  }
};

}  // namespace talvern

#endif  // TALVERN_MODEL_RUN_COUNTERS_H_
