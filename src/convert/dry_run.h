// talvern -n: the run with nothing written, and what it prints.
#ifndef TALVERN_CONVERT_DRY_RUN_H_
#define TALVERN_CONVERT_DRY_RUN_H_

#include <filesystem>

#include "base/stop_flag.h"

namespace talvern {

// The run in `here` with nothing written: the text TALVERN.SUM would hold
// on standard output, through the screen's code page 437 table with LF
// line ends, and only once the run has ended normally, so that a failed dry
// run leaves standard output empty; on standard error what a run says
// there. No screen is shown and the terminal is left alone. Returns the
// exit status.
int DryRun(const std::filesystem::path& here, StopFlag stop);

}  // namespace talvern

#endif  // TALVERN_CONVERT_DRY_RUN_H_
