// talvern: the run on the screen the program's standard output shows, and
// what it says below the screen.
#ifndef TALVERN_CONVERT_RUN_ON_SCREEN_H_
#define TALVERN_CONVERT_RUN_ON_SCREEN_H_

#include <filesystem>

#include "base/stop_flag.h"
#include "convert/conversion_run.h"

namespace talvern {

// The run in `here`, drawn live on a terminal (its modes and job control
// held meanwhile) or printed as the final screen into a pipe. After it, on
// standard error: the temporary files of earlier runs it removed, its stop
// message unless the screen showed it on that very terminal, then its
// notices and warnings. Returns the exit status.
int RunOnScreen(const std::filesystem::path& here, const RunChoices& choices, StopFlag stop);

}  // namespace talvern

#endif  // TALVERN_CONVERT_RUN_ON_SCREEN_H_
