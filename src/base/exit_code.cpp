#include "base/exit_code.h"

#include <csignal>

namespace talvern {

SignalStop StopFor(int signal) {
  switch (signal) {
    case SIGHUP:
      return {"Hangup", ExitCode::kHangUp};
    case SIGQUIT:
      return {"Quit", ExitCode::kQuit};
    case SIGTERM:
      return {"Terminated", ExitCode::kTerminated};
    default:
      return {"Interrupted", ExitCode::kInterrupted};
  }
}

}  // namespace talvern
