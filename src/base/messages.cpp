/*
 * Prints the program's messages to stderr and its text to stdout, and gives the exit status as an
 * int. A failed print becomes an output error and ends like any other: one line on stderr, then
 * the status for its kind.
 */
#include "base/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/exit_code.h"

namespace talvern {

int SayAndExit(const Status& status) {
  if (!status.ok()) {
    std::fprintf(stderr, "talvern: %s\n", status.error().text.c_str());
  }
  return static_cast<int>(ExitCodeFor(status));
}

int PrintedStatus(bool printed, const std::string& afterward) {
  // Buffered text may fail only when flushed, so success waits for the flush. After a failed print
  // the flush is skipped, as it could change errno.
  if (!printed || std::fflush(stdout) != 0) {
    return SayAndExit(OutputError(std::string("cannot write to standard output: ") +
                                  std::strerror(errno) + afterward));
  }
  return static_cast<int>(ExitCode::kOk);
}

int PrintText(const std::string& text, const std::string& afterward) {
  return PrintedStatus(std::fputs(text.c_str(), stdout) != EOF, afterward);
}

void PrintNotices(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    std::fprintf(stderr, "talvern: %s\n", line.c_str());
  }
}

void PrintWarnings(const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) {
    std::fprintf(stderr, "talvern: warning: %s\n", warning.c_str());
  }
}

}  // namespace talvern
