// The run's counters as the status panel shows them: each raise shown at
// once.
#ifndef TALVERN_DISPLAY_PANEL_COUNTERS_H_
#define TALVERN_DISPLAY_PANEL_COUNTERS_H_

#include "model/run_counters.h"

namespace talvern {

class StatusPanel;

class PanelCounters {
 public:
  // `panel` must outlive this object.
  explicit PanelCounters(StatusPanel& panel);
  PanelCounters(const PanelCounters&) = delete;
  PanelCounters& operator=(const PanelCounters&) = delete;

  // Adds 1 to `counter` and shows the new value at its place on the panel.
  // On a screen that nobody sees until the run ends, showing waits for
  // Show(); the screen then ends up the same.
  void Raise(RunCounter counter);
  // Shows the counts still waiting, the one raised last at the end, so the
  // cursor stands where showing each raise would have left it. Call before
  // anything else is written to the screen.
  void Show();

  const RunCounters& values() const { return values_; }

 private:
  StatusPanel& panel_;
  // Whether the panel is seen while the run goes on, asked once: a raise
  // comes with every record.
  bool seen_;
  RunCounters values_;
  bool waiting_[kRunCounterCount] = {};
  RunCounter raisedLast_ = RunCounter::kVerified;
};

}  // namespace talvern

#endif  // TALVERN_DISPLAY_PANEL_COUNTERS_H_
