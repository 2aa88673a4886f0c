// The conversion run: the catalog read from its last entry to its first,
// each entry reconciled with the disk and written, then the files the
// catalog lacks added.
#ifndef TALVERN_CONVERT_CONVERSION_RUN_H_
#define TALVERN_CONVERT_CONVERSION_RUN_H_

#include <string>
#include <vector>

#include "base/error.h"
#include "base/stop_flag.h"

namespace talvern {

class Clock;
class Console;
class FileSystem;
class RunOutputs;

// The services a run needs, built once by the command's driver
// (convert/run_on_screen.h, convert/quiet_run.h).
struct RunContext {
  FileSystem& files;
  // Where the database and the summary go: the one thing that decides
  // whether the run changes anything on the disk.
  RunOutputs& outputs;
  Console& console;
  Clock& clock;
  // Raised by a signal handler; the title, the pass, folder listings and
  // discovery look at it, and the run then stops as after a failure.
  StopFlag stop = {};
  // The user's say to replace an earlier database changed after the run
  // that wrote it (an edit not yet written back), which stops a run
  // without it.
  bool force = false;
  // Every warning known before anything is replaced (a search folder that
  // does not exist or holds no file, an earlier database that cannot be
  // kept as NAME.bak) stops the run instead, as a fault.
  bool strict = false;
  // The patterns of --exclude, in their order, besides those of
  // TALVERN.IGN.
  std::vector<std::string> excludes = {};
  // --json: the descriptor that gets the outcome as JSON Lines (-1: none).
  // Every line but the last is written before anything is replaced; one
  // that cannot be written stops the run as an output that cannot be.
  int jsonFd = -1;
};

// What the command line chooses for a run, which its driver puts in the
// RunContext (where each is said).
struct RunChoices {
  bool force = false;
  bool strict = false;
  std::vector<std::string> excludes;
  // The outcome as JSON Lines on standard output, in place of the screen
  // or the summary's text.
  bool json = false;
};

struct RunResult {
  // On a stop, the error whose text is the line the screen shows last
  // ("db/LIB: Access denied; nothing was replaced").
  Status status;
  // After a normal end, what the user should know though the run went
  // through: one line per search folder that does not exist or holds no
  // file, one for an earlier database that could not be kept as NAME.bak,
  // and one per output folder that could not be flushed after the renames.
  std::vector<std::string> warnings;
  // However the run ended, one line per temporary file of an earlier run
  // that did not end, removed at start-up ("removed FOLDER/.talvern-1a2b3c,
  // left by a run that did not end"); said as it is, not as a warning.
  std::vector<std::string> removed;
  // After a normal end, what became of an earlier database changed after
  // the run that wrote it, said as it is ("TALVERN.DBF was changed after
  // the run that wrote it; the earlier file is kept as TALVERN.DBF.bak,
  // which the next run replaces"). After a stop on the first of several
  // warnings taken as faults (RunContext::strict), the others, said after
  // the stop's message.
  std::vector<std::string> notices;
};

// Performs the whole conversion in the working folder of context.files.
// The database and TALVERN.SUM are written through context.outputs and put
// in the place of the earlier files only when the run ends normally; a run
// that stops leaves the earlier files as they were. The earlier database is
// kept as NAME.bak beside it; one changed after the run that wrote it stops
// the run at the start unless it is forced. Before it makes its own, it has
// the temporary files that runs which did not end left in the folders of
// its two outputs removed.
RunResult RunConversion(RunContext& context);

}  // namespace talvern

#endif  // TALVERN_CONVERT_CONVERSION_RUN_H_
