// The signals the program takes for itself: the stops, noted for the run
// to look at, and the two that would otherwise end it in the middle of a
// write.
#ifndef TALVERN_BASE_PROCESS_SIGNALS_H_
#define TALVERN_BASE_PROCESS_SIGNALS_H_

#include "base/stop_flag.h"

namespace talvern {

// Has each stop signal (kStopSignals) noted in the flag returned instead of
// ending the process: the run looks at it in its loops and during the
// title, and leaves through its failure exit, replacing nothing. No
// SA_RESTART, so a sleep or a blocking call returns EINTR and the run sees
// the stop at once. A signal ignored by whoever started the program (nohup,
// a background job of a shell) stays ignored; the others are unblocked,
// so a mask inherited from the parent cannot keep a stop away, and one
// already waiting is taken now. Called once, on the main thread.
StopFlag TakeStopSignals();

// Ignores SIGPIPE and SIGXFSZ: a reader that goes away early (talvern |
// head) and a file-size limit then fail the write (EPIPE, EFBIG), and the
// program goes on to close its files and take its failure exit instead of
// being killed mid-write.
void IgnoreWriteSignals();

}  // namespace talvern

#endif  // TALVERN_BASE_PROCESS_SIGNALS_H_
