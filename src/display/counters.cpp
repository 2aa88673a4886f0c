/*
 * A raise is drawn at once on a visible screen; otherwise it only marks its counter, and Show
 * later draws the marked ones.
 */
#include "display/counters.h"

#include <algorithm>
#include <iterator>

#include "display/status_panel.h"

namespace talvern {

void Counters::Raise(Counter counter) {
  std::int64_t& count = values_.of(counter);
  ++count;
  if (panel_.SeenWhileRunning()) {
    panel_.ShowCounter(counter, count);
    return;
  }
  // Three raises of one counter before Show cost a single draw, of the final value.
  waiting_[static_cast<int>(counter)] = true;
  raisedLast_ = counter;
}

void Counters::Show() {
  const int last = static_cast<int>(raisedLast_);
  for (int i = 0; i < kCounterCount; ++i) {
    if (waiting_[i] && i != last) {
      const auto counter = static_cast<Counter>(i);
      panel_.ShowCounter(counter, values_.of(counter));
    }
  }
  if (waiting_[last]) {
    panel_.ShowCounter(raisedLast_, values_.of(raisedLast_));
  }
  std::fill(std::begin(waiting_), std::end(waiting_), false);
}

}  // namespace talvern
