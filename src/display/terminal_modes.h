// The terminal's input modes while the live screen is drawn: keys typed
// during the run are neither echoed into the picture nor left for the shell.
#ifndef TALVERN_DISPLAY_TERMINAL_MODES_H_
#define TALVERN_DISPLAY_TERMINAL_MODES_H_

#include <termios.h>

#include <atomic>
#include <string>

namespace talvern {

// The modes of the terminal on `fd` for the length of a run: no echo (ECHO
// and ECHOCTL off) and no line editing (ICANON off), the signal keys (ISIG)
// kept, so Ctrl-C, Ctrl-\ and Ctrl-Z still stop the run. They are set only while
// the process is in the terminal's foreground process group: a run in the
// background (started with &, or after bg) leaves the terminal's modes
// alone, so it is never stopped by SIGTTOU.
//
// Suspend and Continue are for the SIGTSTP and SIGCONT handlers: they make
// only async-signal-safe calls. Take and Release run on the thread those
// handlers run on (the main one) and hold the job-control signals back
// meanwhile.
class TerminalModes {
 public:
  // `stoppedText` is written to the terminal when the run is stopped while
  // it holds the modes: what hands the screen over to the shell (the
  // cursor shown again below the picture, say).
  TerminalModes(int fd, std::string stoppedText);
  ~TerminalModes();
  TerminalModes(const TerminalModes&) = delete;
  TerminalModes& operator=(const TerminalModes&) = delete;

  // The run begins: the modes are noted and the run's set, when the process
  // is in the foreground.
  void Take();
  // SIGTSTP: the noted modes are put back before the run stops.
  void Suspend();
  // SIGCONT: in the foreground again, the modes are noted anew (the shell
  // may have changed them meanwhile) and the run's set again, and the
  // screen is to be drawn again whole.
  void Continue();
  // True once after each Continue in the foreground: the terminal showed
  // something else meanwhile, so the whole screen is to be drawn again.
  bool RedrawWanted();
  // The run ends: keys typed during it are discarded and the noted modes
  // put back. Later calls, and the handlers' from now on, do nothing.
  void Release();

 private:
  bool InForeground() const;
  // Notes the modes in force and sets the run's; false when the terminal
  // refuses. Async-signal-safe.
  bool NoteAndSet();

  const int fd_;
  const std::string stoppedText_;
  termios noted_{};
  // The run wants the modes (between Take and Release), and holds them.
  std::atomic<bool> wanted_{false};
  std::atomic<bool> held_{false};
  std::atomic<bool> redraw_{false};
  static_assert(std::atomic<bool>::is_always_lock_free);
};

}  // namespace talvern

#endif  // TALVERN_DISPLAY_TERMINAL_MODES_H_
