// talvern: converts the catalog named by TALVERN.DEF in the current folder
// (or the one -C names) into a dBASE III file, reconciling it with the disk
// on the way.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp437.h"
#include "base/exit_code.h"
#include "base/process_signals.h"
#include "cli/command_line.h"
#include "cli/start_folder.h"
#include "convert/conversion_run.h"
#include "disk/clock.h"
#include "disk/file_system.h"
#include "display/job_control.h"
#include "display/silent_console.h"
#include "display/terminal_session.h"
#include "writeback/write_catalog.h"

namespace {

// The exit status of a command whose result went to standard output,
// `printed` telling whether all of it was taken: an output error (its
// reason, then `afterward`, on standard error) when it did not get there.
int PrintedStatus(bool printed, const std::string& afterward = "") {
  talvern::Status status;
  if (!printed || std::fflush(stdout) != 0) {
    status = talvern::OutputError(std::string("cannot write to standard output: ") +
                                  std::strerror(errno) + afterward);
    std::fprintf(stderr, "talvern: %s\n", status.error().text.c_str());
  }
  return static_cast<int>(talvern::ExitCodeFor(status));
}

// Writes `text` whole to `fd` without taking memory; false when it cannot.
bool WriteWhole(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t done = ::write(fd, text.data(), text.size());
    if (done < 0 && errno == EINTR) {
      continue;
    }
    if (done <= 0) {
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(done));
  }
  return true;
}

// Prints `text` on standard output where it is the command's result; an
// output error as PrintedStatus says it.
int PrintText(const std::string& text, const std::string& afterward = "") {
  return PrintedStatus(std::fputs(text.c_str(), stdout) != EOF, afterward);
}

// A fault of the command line or of the folder to run in, said on
// standard error.
int Refuse(const std::string& text) {
  std::fprintf(stderr, "talvern: %s\n", text.c_str());
  return static_cast<int>(talvern::ExitCodeFor(talvern::InputError(text)));
}

// What a command says as it is, one line each on standard error, below the
// screen: the temporary files of runs that did not end, removed at
// start-up, and what became of an earlier database.
void PrintNotices(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    std::fprintf(stderr, "talvern: %s\n", line.c_str());
  }
}

// What the user should know though the command went through, on standard
// error.
void PrintWarnings(const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) {
    std::fprintf(stderr, "talvern: warning: %s\n", warning.c_str());
  }
}

// The run with nothing written: the text TALVERN.SUM would hold on standard
// output, through the screen's code page 437 table with LF line ends, and
// only once the run has ended normally, so that a failed dry run leaves
// standard output empty; on standard error what a run says there. No screen
// is shown and the terminal is left alone.
int DryRun(const std::filesystem::path& here, talvern::StopFlag stop) {
  talvern::SystemClock clock;
  talvern::FileSystem files(here);
  talvern::SilentConsole screen(clock);
  talvern::RunContext context{files, screen, clock, stop, true};
  const talvern::RunResult result = talvern::RunConversion(context);
  PrintNotices(result.removed);
  if (!result.status.ok()) {
    std::fprintf(stderr, "talvern: %s\n", result.status.error().text.c_str());
    return static_cast<int>(talvern::ExitCodeFor(result.status));
  }
  // Turned into UTF-8 a piece at a time: a summary of many lines is not
  // held twice.
  constexpr std::size_t kPieceBytes = 16 * 1024;
  const auto print = [](std::string_view piece) {
    return std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
  };
  const int status = PrintedStatus(talvern::Cp437LinesAsUtf8(result.summary, kPieceBytes, print));
  PrintNotices(result.notices);
  PrintWarnings(result.warnings);
  return status;
}

int Main(int argc, char** argv) {
  talvern::CommandLine command = talvern::ReadCommandLine(argc, argv);
  switch (command.action) {
    case talvern::CommandAction::kRun:
    case talvern::CommandAction::kWriteCatalog:
      break;
    case talvern::CommandAction::kShowHelp:
      return PrintText(talvern::UsageText());
    case talvern::CommandAction::kShowVersion:
      return PrintText(talvern::VersionLines());
    case talvern::CommandAction::kBadUsage:
      return Refuse(command.complaint + "\nTry 'talvern --help'.");
  }
  talvern::StartFolder start = talvern::EnterStartFolder(command.directories);
  if (!start.complaint.empty()) {
    return Refuse(start.complaint);
  }
  const std::filesystem::path& here = start.path;
  const talvern::StopFlag stop = talvern::TakeStopSignals();
  talvern::IgnoreWriteSignals();

  if (command.action == talvern::CommandAction::kWriteCatalog) {
    std::vector<std::string> removed;
    std::vector<std::string> warnings;
    talvern::Result<talvern::WrittenCatalog> written = talvern::WriteCatalog(
        talvern::FileSystem(here), command.catalogFile, STDOUT_FILENO, stop, &removed, &warnings);
    PrintNotices(removed);
    if (!written.ok()) {
      std::fprintf(stderr, "talvern: %s\n", written.error().text.c_str());
      return static_cast<int>(talvern::ExitCodeFor(written.status()));
    }
    // Beside a catalog on standard output, the line goes to standard error.
    int status = 0;
    if (written->toStandardOutput) {
      std::fprintf(stderr, "%s\n", written->line.c_str());
    } else {
      try {
        status = PrintText(written->line + "\n", " (" + command.catalogFile + " was written)");
      } catch (const std::bad_alloc&) {
        // The catalog is written all the same: the line as it stands.
        const bool told =
            WriteWhole(STDOUT_FILENO, written->line) && WriteWhole(STDOUT_FILENO, "\n");
        status =
            static_cast<int>(told ? talvern::ExitCode::kOk : talvern::ExitCode::kOutputFailure);
      }
    }
    PrintWarnings(warnings);
    return status;
  }

  if (command.dryRun) {
    return DryRun(here, stop);
  }

  talvern::SystemClock clock;
  talvern::FileSystem files(here);
  std::unique_ptr<talvern::OutputConsole> screen = talvern::OpenScreen(clock, STDOUT_FILENO);
  talvern::RunResult result;
  {
    talvern::JobControl jobControl(screen->terminalModes());
    talvern::RunContext context{files, *screen, clock, stop};
    result = talvern::RunConversion(context);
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
  if (!result.status.ok() && !talvern::SameTerminal(STDOUT_FILENO, STDERR_FILENO)) {
    std::fprintf(stderr, "talvern: %s\n", result.status.error().text.c_str());
  }
  // Notices and warnings are on no screen: they go below it, wherever
  // standard error is.
  PrintNotices(result.notices);
  PrintWarnings(result.warnings);
  return static_cast<int>(talvern::ExitCodeFor(result.status));
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::bad_alloc&) {
    // Each command takes memory that runs out as a fault of its own and
    // says what became of its files; this is for what comes before or
    // after them (the screen, a message), where nothing is known of that.
    // Written without making anything.
    WriteWhole(STDERR_FILENO, "talvern: Out of memory\n");
    return static_cast<int>(talvern::ExitCodeFor(talvern::OutOfMemoryError()));
  }
}
