#include "convert/dry_run.h"

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "base/cp437.h"
#include "base/messages.h"
#include "commit/dry_outputs.h"
#include "convert/conversion_run.h"
#include "dates/clock.h"
#include "display/silent_console.h"
#include "files/file_system.h"
#include "summary/summary_report.h"

namespace talvern {

int DryRun(const std::filesystem::path& here, StopFlag stop) {
  SystemClock clock;
  FileSystem files(here);
  SilentConsole screen(clock);
  // Nothing is written; what TALVERN.SUM would hold is kept for printing.
  DryOutputs outputs(kSummaryFileName);
  RunContext context{files, outputs, screen, clock, stop};
  const RunResult result = RunConversion(context);
  PrintNotices(result.removed);
  if (!result.status.ok()) {
    return SayAndExit(result.status);
  }
  // Turned into UTF-8 a piece at a time: a summary of many lines is not
  // held twice.
  constexpr std::size_t kPieceBytes = 16 * 1024;
  const auto print = [](std::string_view piece) {
    return std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
  };
  const int status = PrintedStatus(Cp437LinesAsUtf8(outputs.TakeKept(), kPieceBytes, print));
  PrintNotices(result.notices);
  PrintWarnings(result.warnings);
  return status;
}

}  // namespace talvern
