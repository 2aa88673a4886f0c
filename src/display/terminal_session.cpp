/*
 * Picks how the run's screen reaches a descriptor: a large enough terminal is drawn live with its
 * modes held, other output gets plain text at the end. The console owns its sink and modes, but
 * both only borrow the descriptor. It must stay open until the console has finished, since Finish
 * still writes to it.
 */
#include "display/terminal_session.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "files/file_access.h"

namespace talvern {

namespace {

// Writes to a descriptor the program does not own.
class FdSink : public OutputSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}

  bool Write(std::string_view bytes) override {
    // One failure is final: later writes return false without touching the descriptor.
    if (failed_) {
      return false;
    }
    std::size_t written = 0;
    if (WriteAll(fd_, bytes, -1, &written) != 0) {
      // A closed or full output loses the screen, not the run.
      failed_ = true;
      return false;
    }
    return true;
  }

 private:
  int fd_;
  bool failed_ = false;
};

bool IsLargeTerminal(int fd) {
  if (!::isatty(fd)) {
    return false;
  }
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) {
    return false;
  }
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) {
    return false;
  }
  // 80x25 passes; 80x24 fails, having no row 25 for the message and the final cursor.
  return size.ws_col >= kScreenColumns && size.ws_row >= kScreenRows;
}

// NO_COLOR set to any text but the empty one asks for no colours.
TerminalConsole::Colours ColoursWanted() {
  const char* noColour = std::getenv("NO_COLOR");
  return noColour != nullptr && *noColour != '\0' ? TerminalConsole::Colours::kNone
                                                  : TerminalConsole::Colours::kPc;
}

}  // namespace

std::unique_ptr<OutputConsole> OpenScreen(Clock& clock, int outputFd) {
  auto sink = std::make_unique<FdSink>(outputFd);
  if (IsLargeTerminal(outputFd)) {
    const TerminalConsole::Colours colours = ColoursWanted();
    // The colours are chosen first because the stop text resets them only when they are in use.
    auto modes = std::make_unique<TerminalModes>(outputFd, TerminalConsole::StoppedText(colours));
    return std::make_unique<TerminalConsole>(clock, std::move(sink), colours, std::move(modes));
  }
  return std::make_unique<PipeConsole>(clock, std::move(sink));
}

bool SameTerminal(int fdA, int fdB) {
  if (!::isatty(fdA) || !::isatty(fdB)) {
    return false;
  }
  struct stat a {};
  struct stat b {};
  if (::fstat(fdA, &a) != 0 || ::fstat(fdB, &b) != 0) {
    return false;
  }
  // st_rdev identifies the device, so separate opens of one terminal node match.
  return S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev;
}

}  // namespace talvern
