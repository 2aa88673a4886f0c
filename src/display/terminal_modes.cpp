#include "display/terminal_modes.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "display/job_control.h"
#include "files/file_access.h"

namespace talvern {

namespace {

// tcsetattr, tried again when a signal cuts it short; false when the
// terminal refuses (one hung up, say).
bool SetModes(int fd, const termios& modes) {
  int result;
  do {
    result = tcsetattr(fd, TCSANOW, &modes);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

}  // namespace

TerminalModes::TerminalModes(int fd, std::string stoppedText)
    : fd_(fd), stoppedText_(std::move(stoppedText)) {}

TerminalModes::~TerminalModes() {
  Release();
}

void TerminalModes::Take() {
  JobSignalsHeld held;
  if (wanted_) {
    return;
  }
  wanted_ = true;
  if (InForeground()) {
    held_ = NoteAndSet();
  }
}

void TerminalModes::Suspend() {
  if (!held_) {
    return;
  }
  const int savedErrno = errno;
  // The cursor shown below the screen, before the shell has the terminal.
  std::size_t written = 0;
  WriteAll(fd_, stoppedText_, -1, &written);
  SetModes(fd_, noted_);
  held_ = false;
  errno = savedErrno;
}

void TerminalModes::Continue() {
  if (!wanted_ || !InForeground()) {
    return;
  }
  const int savedErrno = errno;
  // A stop this program did not see (SIGSTOP) left its modes in force:
  // noting them now would keep them for good.
  if (!held_) {
    held_ = NoteAndSet();
  }
  redraw_ = true;
  errno = savedErrno;
}

bool TerminalModes::RedrawWanted() {
  return redraw_.exchange(false);
}

void TerminalModes::Release() {
  JobSignalsHeld held;
  if (held_) {
    // What was typed during the run was meant for nobody: a full-screen
    // program consumes its typeahead rather than hand it to the shell.
    while (tcflush(fd_, TCIFLUSH) != 0 && errno == EINTR) {
    }
    SetModes(fd_, noted_);
    held_ = false;
  }
  wanted_ = false;
}

bool TerminalModes::InForeground() const {
  const pid_t foreground = tcgetpgrp(fd_);
  return foreground != -1 && foreground == getpgrp();
}

bool TerminalModes::NoteAndSet() {
  if (tcgetattr(fd_, &noted_) != 0) {
    return false;
  }
  // ISIG stays as it was, so the keys that stop a run still do.
  termios run = noted_;
  run.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOCTL | ICANON);
  run.c_cc[VMIN] = 1;
  run.c_cc[VTIME] = 0;
  return SetModes(fd_, run);
}

}  // namespace talvern
