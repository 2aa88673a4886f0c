// The exit statuses of the program; only main.cpp picks one.
#ifndef TALVERN_RUN_EXIT_CODE_H_
#define TALVERN_RUN_EXIT_CODE_H_

namespace talvern {

enum class ExitCode {
  kOk = 0,
  kDatabaseFailure = 1,  // the failure exit: database status, size, summary write
  kInputFault = 2,       // a fault of the definition file or the catalog
  kInterrupted = 130,    // SIGINT
  kTerminated = 143,     // SIGTERM
};

}  // namespace talvern

#endif  // TALVERN_RUN_EXIT_CODE_H_
