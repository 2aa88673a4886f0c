/*
 * Turns stop signals into a number stored in one atomic, which the returned StopFlag reads.
 */
#include "base/process_signals.h"

#include <signal.h>

#include "base/exit_code.h"

namespace talvern {

namespace {

// The one flag the stop handler sets; a handler reaches nothing else.
StopSignal stopSignal{0};

void NoteStopSignal(int signal) {
  stopSignal = signal;
}

}  // namespace

StopFlag TakeStopSignals() {
  struct sigaction action {};
  action.sa_handler = NoteStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigset_t stops;
  sigemptyset(&stops);
  for (const StopSignalEntry& stop : kStopSignals) {
    struct sigaction previous {};
    // With no new action given, sigaction only reports the present one, leaving an ignored signal
    // untouched.
    if (sigaction(stop.signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(stop.signal, &action, nullptr);
    sigaddset(&stops, stop.signal);
  }
  // Unblocked after the handlers are set, or a waiting stop would meet its old action.
  sigprocmask(SIG_UNBLOCK, &stops, nullptr);
  return StopFlag(&stopSignal);
}

void IgnoreWriteSignals() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

}  // namespace talvern
