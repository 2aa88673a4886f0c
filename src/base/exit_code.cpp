/*
 * Turns the way a run ended into its exit status, with kStopSignals supplying both the text and
 * the status of a stop.
 */
#include "base/exit_code.h"

namespace talvern {

namespace {

// A stop's exit status is the shell's for a death by its signal.
constexpr bool ShellStatuses() {
  for (const StopSignalEntry& entry : kStopSignals) {
    if (static_cast<int>(entry.exitCode) != 128 + entry.signal) {
      return false;
    }
  }
  return true;
}
// A table entry whose status breaks the rule fails the build; SIGINT, 2, must give 130.
static_assert(ShellStatuses());

const StopSignalEntry& EntryOf(int signal) {
  for (const StopSignalEntry& entry : kStopSignals) {
    if (entry.signal == signal) {
      return entry;
    }
  }
  // An unlisted number, such as Error's default 0, still yields a valid entry.
  return kStopSignals[0];
}

}  // namespace

Error StoppedError(int signal) {
  return Error{ErrorKind::kStopped, EntryOf(signal).text, signal};
}

ExitCode ExitCodeFor(const Status& status) {
  if (status.ok()) {
    return ExitCode::kOk;
  }
  const Error& error = status.error();
  switch (error.kind) {
    case ErrorKind::kInput:
      return ExitCode::kInputFault;
    case ErrorKind::kOutput:
      return ExitCode::kOutputFailure;
    case ErrorKind::kStopped:
      break;
  }
  return EntryOf(error.signal).exitCode;
}

}  // namespace talvern
