/*
 * Keeps the run's counts and passes them to the panel, at once if it is seen during the run,
 * otherwise when Show() is called.
 */
#include "display/panel_counters.h"

#include <algorithm>
#include <iterator>

#include "display/status_panel.h"

namespace talvern {

PanelCounters::PanelCounters(StatusPanel& panel) : panel_(panel), seen_(panel.SeenWhileRunning()) {}

void PanelCounters::Raise(RunCounter counter) {
  std::int64_t& count = values_.of(counter);
  ++count;
  if (seen_) {
    panel_.ShowCounter(counter, count);
    return;
  }
  // Several raises of one counter become a single draw of its latest value.
  waiting_[static_cast<int>(counter)] = true;
  raisedLast_ = counter;
}

void PanelCounters::Show() {
  const int last = static_cast<int>(raisedLast_);
  for (int i = 0; i < kRunCounterCount; ++i) {
    if (waiting_[i] && i != last) {
      const auto counter = static_cast<RunCounter>(i);
      panel_.ShowCounter(counter, values_.of(counter));
    }
  }
  // Not set when nothing was raised since the last Show().
  if (waiting_[last]) {
    panel_.ShowCounter(raisedLast_, values_.of(raisedLast_));
  }
  std::fill(std::begin(waiting_), std::end(waiting_), false);
}

}  // namespace talvern
