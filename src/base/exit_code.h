// The exit statuses of the program: the run gives one in its result, main.cpp
// returns it or picks one of its own for a fault before the run.
#ifndef TALVERN_BASE_EXIT_CODE_H_
#define TALVERN_BASE_EXIT_CODE_H_

namespace talvern {

enum class ExitCode {
  kOk = 0,
  kDatabaseFailure = 1,  // the failure exit: database status, size, an output write
  kInputFault = 2,       // a fault of an input: definition file, catalog, database read back
  kHangUp = 129,         // SIGHUP: the terminal was closed
  kInterrupted = 130,    // SIGINT
  kQuit = 131,           // SIGQUIT
  kTerminated = 143,     // SIGTERM
};

// What a stop signal makes the program say, and the exit status it gives:
// 128 and the signal's number.
struct SignalStop {
  const char* message;
  ExitCode code;
};
SignalStop StopFor(int signal);

}  // namespace talvern

#endif  // TALVERN_BASE_EXIT_CODE_H_
