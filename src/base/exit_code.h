// The exit statuses of the program, the signals that stop it, and the one
// rule that picks a status.
#ifndef TALVERN_BASE_EXIT_CODE_H_
#define TALVERN_BASE_EXIT_CODE_H_

#include <csignal>

#include "base/error.h"

namespace talvern {

enum class ExitCode {
  kOk = 0,
  kOutputFailure = 1,  // an output could not be written: database, summary, catalog, stdout
  kInputFault = 2,     // a fault of an input or of the command line
  // A stop signal (kStopSignals): 128 and the signal's number.
  kHangUp = 129,
  kInterrupted = 130,
  kQuit = 131,
  kTerminated = 143,
};

struct StopSignalEntry {
  int signal;
  // What the stop says ("Interrupted").
  const char* text;
  ExitCode exitCode;
};

// The signals that stop a run: Ctrl-C, a closed terminal, Ctrl-\ and kill.
// A stop by a signal not listed is taken as the first.
inline constexpr StopSignalEntry kStopSignals[] = {
    {SIGINT, "Interrupted", ExitCode::kInterrupted},
    {SIGHUP, "Hangup", ExitCode::kHangUp},
    {SIGQUIT, "Quit", ExitCode::kQuit},
    {SIGTERM, "Terminated", ExitCode::kTerminated},
};

// The exit status for `status`: 0 for success, else by the error's kind; a
// stop gives its signal's (kStopSignals).
ExitCode ExitCodeFor(const Status& status);

}  // namespace talvern

#endif  // TALVERN_BASE_EXIT_CODE_H_
