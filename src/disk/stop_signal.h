// The stop request a signal handler leaves behind: the signal's number in a
// flag that the run's loops look at.
#ifndef TALVERN_DISK_STOP_SIGNAL_H_
#define TALVERN_DISK_STOP_SIGNAL_H_

#include <csignal>

namespace talvern {

// The number of the stop signal received, 0 while none came. A null flag
// never asks for a stop.
inline int StopSignalOf(const volatile std::sig_atomic_t* flag) {
  return flag != nullptr ? static_cast<int>(*flag) : 0;
}

}  // namespace talvern

#endif  // TALVERN_DISK_STOP_SIGNAL_H_
