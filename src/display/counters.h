// The run's counts, each raise shown at once on the status panel.
#ifndef TALVERN_DISPLAY_COUNTERS_H_
#define TALVERN_DISPLAY_COUNTERS_H_

#include "model/run_counters.h"

namespace talvern {

class StatusPanel;

class Counters {
 public:
  // `panel` must outlive this object.
  explicit Counters(StatusPanel& panel) : panel_(panel) {}
  Counters(const Counters&) = delete;
  Counters& operator=(const Counters&) = delete;

  // Adds 1 to `counter` and shows the new value at its place on the panel.
  void Raise(Counter counter);

  const RunCounters& values() const { return values_; }

 private:
  StatusPanel& panel_;
  RunCounters values_;
};

}  // namespace talvern

#endif  // TALVERN_DISPLAY_COUNTERS_H_
