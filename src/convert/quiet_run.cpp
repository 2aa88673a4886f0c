#include "convert/quiet_run.h"

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "base/cp437.h"
#include "base/exit_code.h"
#include "base/messages.h"
#include "commit/dry_outputs.h"
#include "commit/run_outputs.h"
#include "convert/conversion_run.h"
#include "convert/json_report.h"
#include "dates/clock.h"
#include "display/silent_console.h"
#include "files/file_access.h"
#include "files/file_system.h"
#include "summary/summary_report.h"

namespace talvern {

namespace {

// The run through `outputs`, on a screen never shown, its exit status in
// *status. On standard error the temporary files of earlier runs it
// removed and, after a stop, its message and notices.
RunResult RunQuietly(const std::filesystem::path& here, const RunChoices& choices,
                     RunOutputs& outputs, StopFlag stop, int* status) {
  SystemClock clock;
  FileSystem files(here);
  SilentConsole screen(clock);
  RunContext context{.files = files,
                     .outputs = outputs,
                     .console = screen,
                     .clock = clock,
                     .stop = stop,
                     .force = choices.force,
                     .strict = choices.strict,
                     .excludes = choices.excludes,
                     .jsonFd = choices.json ? STDOUT_FILENO : -1};
  RunResult result = RunConversion(context);
  PrintNotices(result.removed);
  *status = SayAndExit(result.status);
  if (!result.status.ok()) {
    PrintNotices(result.notices);
  }
  return result;
}

// What a run that went through says on standard error.
void PrintAfterward(const RunResult& result) {
  PrintNotices(result.notices);
  PrintWarnings(result.warnings);
}

}  // namespace

int DryRun(const std::filesystem::path& here, const RunChoices& choices, StopFlag stop) {
  // Nothing is written; what TALVERN.SUM would hold is kept for printing.
  DryOutputs outputs;
  int status = 0;
  const RunResult result = RunQuietly(here, choices, outputs, stop, &status);
  if (!result.status.ok()) {
    return status;
  }
  if (!choices.json) {
    // Turned into UTF-8 a piece at a time: a summary of many lines is not
    // held twice.
    constexpr std::size_t kPieceBytes = 16 * 1024;
    const auto print = [](std::string_view piece) {
      return std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
    };
    status = PrintedStatus(Cp437LinesAsUtf8(outputs.TakeKept(), kPieceBytes, print));
  }
  PrintAfterward(result);
  return status;
}

void JsonNotStarted(const Error& error) {
  std::size_t written = 0;
  WriteAll(STDOUT_FILENO, JsonErrorLine(error.text, static_cast<int>(ExitCodeFor(Status(error)))),
           -1, &written);
}

int JsonRun(const std::filesystem::path& here, const RunChoices& choices, StopFlag stop) {
  DiskOutputs outputs;
  int status = 0;
  const RunResult result = RunQuietly(here, choices, outputs, stop, &status);
  if (result.status.ok()) {
    PrintAfterward(result);
  }
  return status;
}

}  // namespace talvern
