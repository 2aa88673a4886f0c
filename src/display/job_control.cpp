#include "display/job_control.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "display/terminal_modes.h"

namespace talvern {

namespace {

// The job-control signals, held while the modes change hands.
sigset_t JobSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTSTP);
  sigaddset(&signals, SIGCONT);
  sigaddset(&signals, SIGTTOU);
  return signals;
}

// The terminal's modes that Ctrl-Z and fg hand back and forth; set only
// while a JobControl lives. A handler reaches nothing else.
std::atomic<TerminalModes*> jobModes{nullptr};

void ContinueRun(int) {
  if (TerminalModes* modes = jobModes.load()) {
    modes->Continue();
  }
}

void InstallHandler(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  // Neither handler runs inside the other, and neither is stopped by
  // SIGTTOU when the run is put in the background meanwhile.
  action.sa_mask = JobSignals();
  // A stop and a continue are no reason for the run to fail a call.
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

// Ctrl-Z: the terminal's modes put back, then the run stops as it would
// have without the handler; it goes on here once continued.
void SuspendRun(int) {
  const int savedErrno = errno;
  TerminalModes* modes = jobModes.load();
  if (modes != nullptr) {
    modes->Suspend();
  }
  std::signal(SIGTSTP, SIG_DFL);
  std::raise(SIGTSTP);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  // The stop waiting since raise takes effect here.
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  InstallHandler(SIGTSTP, SuspendRun);
  // Continued; or never stopped at all, as in an orphaned process group,
  // where the system drops the stop and no SIGCONT follows.
  if (modes != nullptr) {
    modes->Continue();
  }
  errno = savedErrno;
}

}  // namespace

JobSignalsHeld::JobSignalsHeld() {
  const sigset_t held = JobSignals();
  pthread_sigmask(SIG_BLOCK, &held, &before_);
}

JobSignalsHeld::~JobSignalsHeld() {
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

JobControl::JobControl(TerminalModes* modes) : installed_(modes != nullptr) {
  if (!installed_) {
    return;
  }
  jobModes = modes;
  InstallHandler(SIGCONT, ContinueRun);
  struct sigaction previous {};
  // Ignored by whoever started the run, Ctrl-Z stays ignored.
  if (sigaction(SIGTSTP, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
    InstallHandler(SIGTSTP, SuspendRun);
  }
}

JobControl::~JobControl() {
  if (!installed_) {
    return;
  }
  JobSignalsHeld held;
  struct sigaction previous {};
  if (sigaction(SIGTSTP, nullptr, &previous) == 0 && previous.sa_handler == SuspendRun) {
    std::signal(SIGTSTP, SIG_DFL);
  }
  std::signal(SIGCONT, SIG_DFL);
  jobModes = nullptr;
}

}  // namespace talvern
