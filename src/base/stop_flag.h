// The stop request a signal handler leaves behind: the signal's number in a
// flag that the run's loops look at.
#ifndef TALVERN_BASE_STOP_FLAG_H_
#define TALVERN_BASE_STOP_FLAG_H_

#include <atomic>

namespace talvern {

// What a stop-signal handler sets: the signal's number, 0 while none came.
// An atomic rather than a volatile sig_atomic_t, because the folder-listing
// threads read it while the handler writes it on the main thread; being
// lock-free, it is as safe to store to in a handler.
using StopSignal = std::atomic<int>;
static_assert(StopSignal::is_always_lock_free);

// A view of the flag a stop-signal handler sets; cheap to copy. One made
// with no flag never asks for a stop.
class StopFlag {
 public:
  StopFlag() = default;
  explicit StopFlag(const StopSignal* flag) : flag_(flag) {}

  // The number of the stop signal received, 0 while none came.
  int signal() const { return flag_ != nullptr ? flag_->load(std::memory_order_relaxed) : 0; }
  bool raised() const { return signal() != 0; }

 private:
  const StopSignal* flag_ = nullptr;
};

}  // namespace talvern

#endif  // TALVERN_BASE_STOP_FLAG_H_
