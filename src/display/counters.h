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
  // On a screen that nobody sees until the run ends, showing waits for
  // Show(); the screen then ends up the same.
  void Raise(Counter counter);
  // Shows the counts still waiting, the one raised last at the end, so the
  // cursor stands where showing each raise would have left it. Call before
  // anything else is written to the screen.
  void Show();

  const RunCounters& values() const { return values_; }

 private:
  StatusPanel& panel_;
  RunCounters values_;
  bool waiting_[kCounterCount] = {};
  Counter raisedLast_ = Counter::kVerified;
};

}  // namespace talvern

#endif  // TALVERN_DISPLAY_COUNTERS_H_
