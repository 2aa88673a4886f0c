// The runs without the screen: the dry run (-n), which writes nothing and
// prints what TALVERN.SUM would hold, and the run for scripts (--json).
#ifndef TALVERN_CONVERT_QUIET_RUN_H_
#define TALVERN_CONVERT_QUIET_RUN_H_

#include <filesystem>

#include "base/stop_flag.h"
#include "convert/conversion_run.h"

namespace talvern {

// The run in `here` with nothing written: the text TALVERN.SUM would hold
// on standard output, through the screen's code page 437 table with LF
// line ends, and only once the run has ended normally, so that a failed dry
// run leaves standard output empty; with choices.json the run's JSON Lines
// instead. On standard error what a run says there. No screen is shown and
// the terminal is left alone. Returns the exit status.
int DryRun(const std::filesystem::path& here, const RunChoices& choices, StopFlag stop);

// The run in `here` for scripts: its files written as a run writes them,
// its outcome as JSON Lines on standard output, on standard error what a
// run says there. No screen is shown. Returns the exit status.
int JsonRun(const std::filesystem::path& here, const RunChoices& choices, StopFlag stop);

// For --json, a run that could not start (its folder not entered): the line
// that tells a script so on standard output, as for a run that stopped.
void JsonNotStarted(const Error& error);

}  // namespace talvern

#endif  // TALVERN_CONVERT_QUIET_RUN_H_
