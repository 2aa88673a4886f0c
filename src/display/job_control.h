// Job control while the live screen holds the terminal's modes: Ctrl-Z
// hands the terminal back as it was, fg takes it again and has the screen
// drawn again whole.
#ifndef TALVERN_DISPLAY_JOB_CONTROL_H_
#define TALVERN_DISPLAY_JOB_CONTROL_H_

#include <signal.h>

namespace talvern {

class TerminalModes;

// Holds back the job-control signals (SIGTSTP, SIGCONT and SIGTTOU) on the
// calling thread while it lives: no job-control handler then runs inside
// what it guards, and a run put in the background at that very moment goes
// on instead of stopping on SIGTTOU. The same set is held while each
// job-control handler runs.
class JobSignalsHeld {
 public:
  JobSignalsHeld();
  ~JobSignalsHeld();
  JobSignalsHeld(const JobSignalsHeld&) = delete;
  JobSignalsHeld& operator=(const JobSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// While it lives, SIGTSTP puts the terminal's modes back before the run
// stops, and SIGCONT sets them again and asks for the screen to be drawn
// again (the screen does that from the main loop). Without modes (a pipe)
// the signals keep their default actions, and so does a Ctrl-Z that whoever
// started the run ignores. One lives at a time, on the main thread.
class JobControl {
 public:
  explicit JobControl(TerminalModes* modes);
  ~JobControl();
  JobControl(const JobControl&) = delete;
  JobControl& operator=(const JobControl&) = delete;

 private:
  bool installed_;
};

}  // namespace talvern

#endif  // TALVERN_DISPLAY_JOB_CONTROL_H_
