// Opening the run's screen on the program's standard output.
#ifndef TALVERN_DISPLAY_TERMINAL_SESSION_H_
#define TALVERN_DISPLAY_TERMINAL_SESSION_H_

#include <memory>

#include "display/terminal_console.h"

namespace talvern {

class Clock;

// The screen for output descriptor `outputFd`: drawn live (a TerminalConsole)
// when it is a terminal of at least 80 columns and 25 rows whose TERM is not
// "dumb", printed as text at the end (a PipeConsole) otherwise. The live
// screen is drawn without colours when NO_COLOR is set and not empty, and
// holds the terminal's modes (terminalModes()) while it draws.
// `clock` must outlive the result; the descriptor stays open and is not
// closed.
std::unique_ptr<OutputConsole> OpenScreen(Clock& clock, int outputFd);

// True when both descriptors are open on the same terminal device.
bool SameTerminal(int fdA, int fdB);

}  // namespace talvern

#endif  // TALVERN_DISPLAY_TERMINAL_SESSION_H_
