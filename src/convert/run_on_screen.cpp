#include "convert/run_on_screen.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <new>

#include "base/exit_code.h"
#include "base/messages.h"
#include "commit/run_outputs.h"
#include "convert/conversion_run.h"
#include "dates/clock.h"
#include "display/job_control.h"
#include "display/terminal_session.h"
#include "files/file_system.h"

namespace talvern {

int RunOnScreen(const std::filesystem::path& here, const RunChoices& choices, StopFlag stop) {
  SystemClock clock;
  FileSystem files(here);
  std::unique_ptr<OutputConsole> screen = OpenScreen(clock, STDOUT_FILENO);
  RunResult result;
  {
    JobControl jobControl(screen->terminalModes());
    DiskOutputs outputs;
    RunContext context{.files = files,
                       .outputs = outputs,
                       .console = *screen,
                       .clock = clock,
                       .stop = stop,
                       .force = choices.force,
                       .strict = choices.strict,
                       .excludes = choices.excludes};
    result = RunConversion(context);
    // Memory that runs out in the last drawing leaves it incomplete: the
    // run's status stands, and after a normal end both files are in place.
    try {
      screen->Finish();
    } catch (const std::bad_alloc&) {
    }
  }

  PrintNotices(result.removed);
  // The stop message is on the screen already; say it on standard error
  // too, unless that is the very terminal the screen went to.
  if (!result.status.ok() && !SameTerminal(STDOUT_FILENO, STDERR_FILENO)) {
    std::fprintf(stderr, "talvern: %s\n", result.status.error().text.c_str());
  }
  // Notices and warnings are on no screen: they go below it, wherever
  // standard error is.
  PrintNotices(result.notices);
  PrintWarnings(result.warnings);
  return static_cast<int>(ExitCodeFor(result.status));
}

}  // namespace talvern
