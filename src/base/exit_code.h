// The exit statuses of the program, and the one rule that picks them.
#ifndef TALVERN_BASE_EXIT_CODE_H_
#define TALVERN_BASE_EXIT_CODE_H_

#include "base/error.h"

namespace talvern {

enum class ExitCode {
  kOk = 0,
  kOutputFailure = 1,  // an output could not be written: database, summary, catalog, stdout
  kInputFault = 2,     // a fault of an input or of the command line
  kHangUp = 129,       // SIGHUP: the terminal was closed
  kInterrupted = 130,  // SIGINT
  kQuit = 131,         // SIGQUIT
  kTerminated = 143,   // SIGTERM
};

// The exit status for `status`: 0 for success, else by the error's kind; a
// stop gives 128 and the signal's number (130 for a signal not listed).
ExitCode ExitCodeFor(const Status& status);

}  // namespace talvern

#endif  // TALVERN_BASE_EXIT_CODE_H_
