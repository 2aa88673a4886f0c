#include "base/exit_code.h"

#include <csignal>

namespace talvern {

Error StoppedError(int signal) {
  const char* text = "Interrupted";
  switch (signal) {
    case SIGHUP:
      text = "Hangup";
      break;
    case SIGQUIT:
      text = "Quit";
      break;
    case SIGTERM:
      text = "Terminated";
      break;
    default:
      break;
  }
  return Error{ErrorKind::kStopped, text, signal};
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
  switch (error.signal) {
    case SIGHUP:
      return ExitCode::kHangUp;
    case SIGQUIT:
      return ExitCode::kQuit;
    case SIGTERM:
      return ExitCode::kTerminated;
    default:
      return ExitCode::kInterrupted;
  }
}

}  // namespace talvern
