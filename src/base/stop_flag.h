// The stop request a signal handler leaves behind: the signal's number in a
// flag that the run's loops look at.
#ifndef TALVERN_BASE_STOP_FLAG_H_
#define TALVERN_BASE_STOP_FLAG_H_

#include <csignal>

namespace talvern {

// A view of the flag a stop-signal handler sets; cheap to copy. One made
// with no flag never asks for a stop.
class StopFlag {
 public:
  StopFlag() = default;
  explicit StopFlag(const volatile std::sig_atomic_t* flag) : flag_(flag) {}

  // The number of the stop signal received, 0 while none came.
  int signal() const { return flag_ != nullptr ? static_cast<int>(*flag_) : 0; }
  bool raised() const { return signal() != 0; }

 private:
  const volatile std::sig_atomic_t* flag_ = nullptr;
};

}  // namespace talvern

#endif  // TALVERN_BASE_STOP_FLAG_H_
