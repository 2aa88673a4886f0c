#include "display/counters.h"

#include "display/status_panel.h"

namespace talvern {

void Counters::Raise(Counter counter) {
  std::int64_t& count = values_.of(counter);
  ++count;
  panel_.ShowCounter(counter, count);
}

}  // namespace talvern
