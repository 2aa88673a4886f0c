// talvern: converts the catalog named by TALVERN.DEF in the current folder
// (or the one -C names) into a dBASE III file, reconciling it with the disk
// on the way.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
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
#include "base/stop_flag.h"
#include "cli/command_line.h"
#include "cli/start_folder.h"
#include "convert/conversion_run.h"
#include "convert/json_report.h"
#include "dates/clock.h"
#include "display/silent_console.h"
#include "display/terminal_modes.h"
#include "display/terminal_session.h"
#include "files/file_system.h"
#include "init/init_collection.h"
#include "writeback/write_catalog.h"

namespace {

talvern::StopSignal stopSignal{0};

// Only notes the signal: the run looks at it in its loops and during the
// title, and leaves through its failure exit, replacing nothing.
void NoteStopSignal(int signal) {
  stopSignal = signal;
}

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

void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = NoteStopSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a sleep or a blocking call returns EINTR, so the run
  // sees the stop at once.
  action.sa_flags = 0;
  sigset_t stops;
  sigemptyset(&stops);
  for (const talvern::StopSignalEntry& stop : talvern::kStopSignals) {
    struct sigaction previous {};
    // A signal ignored by whoever started the run (nohup, a background
    // job of a shell) stays ignored.
    if (sigaction(stop.signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(stop.signal, &action, nullptr);
    sigaddset(&stops, stop.signal);
  }
  // A mask inherited from the parent must not keep a stop away from the
  // run; one already waiting is taken now, before the title.
  sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

// The terminal's modes that Ctrl-Z and fg hand back and forth; set only
// while a JobControl lives.
std::atomic<talvern::TerminalModes*> jobModes{nullptr};

void ContinueRun(int) {
  if (talvern::TerminalModes* modes = jobModes.load()) {
    modes->Continue();
  }
}

void InstallHandler(int signal, void (*handler)(int), int alsoHeld) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Neither handler runs inside the other, and neither is stopped by
  // SIGTTOU when the run is put in the background meanwhile.
  sigaddset(&action.sa_mask, alsoHeld);
  sigaddset(&action.sa_mask, SIGTTOU);
  // A stop and a continue are no reason for the run to fail a call.
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

// Ctrl-Z: the terminal's modes put back, then the run stops as it would
// have without the handler; it goes on here once continued.
void SuspendRun(int) {
  const int savedErrno = errno;
  talvern::TerminalModes* modes = jobModes.load();
  if (modes != nullptr) {
    modes->Suspend();
  }
  std::signal(SIGTSTP, SIG_DFL);
  std::raise(SIGTSTP);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  // The stop waiting since raise takes effect here.
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  InstallHandler(SIGTSTP, SuspendRun, SIGCONT);
  // Continued; or never stopped at all, as in an orphaned process group,
  // where the system drops the stop and no SIGCONT follows.
  if (modes != nullptr) {
    modes->Continue();
  }
  errno = savedErrno;
}

// While it lives, SIGTSTP puts the terminal's modes back before the run
// stops, and SIGCONT sets them again and asks for the screen to be drawn
// again (the screen does that from the main loop). Without modes (a pipe)
// the signals keep their default actions.
class JobControl {
 public:
  explicit JobControl(talvern::TerminalModes* modes) : installed_(modes != nullptr) {
    if (!installed_) {
      return;
    }
    jobModes = modes;
    InstallHandler(SIGCONT, ContinueRun, SIGTSTP);
    struct sigaction previous {};
    // Ignored by whoever started the run, Ctrl-Z stays ignored.
    if (sigaction(SIGTSTP, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
      InstallHandler(SIGTSTP, SuspendRun, SIGCONT);
    }
  }
  ~JobControl() {
    if (!installed_) {
      return;
    }
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGTSTP);
    sigaddset(&held, SIGCONT);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &held, &before);
    struct sigaction previous {};
    if (sigaction(SIGTSTP, nullptr, &previous) == 0 && previous.sa_handler == SuspendRun) {
      std::signal(SIGTSTP, SIG_DFL);
    }
    std::signal(SIGCONT, SIG_DFL);
    jobModes = nullptr;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  JobControl(const JobControl&) = delete;
  JobControl& operator=(const JobControl&) = delete;

 private:
  bool installed_;
};

// A run without the screen: the dry run (-n), or the run for scripts
// (--json). The dry run writes nothing, and prints the text TALVERN.SUM
// would hold on standard output, through the screen's code page 437 table
// with LF line ends, only once the run has ended normally, so that a failed
// dry run leaves standard output empty; with --json standard output gets
// the run's JSON Lines instead. On standard error what a run says there.
// The terminal is left alone.
int QuietRun(const std::filesystem::path& here, const talvern::CommandLine& command) {
  talvern::SystemClock clock;
  talvern::FileSystem files(here);
  talvern::SilentConsole screen(clock);
  talvern::RunContext context{.files = files,
                              .console = screen,
                              .clock = clock,
                              .stop = talvern::StopFlag(&stopSignal),
                              .dryRun = command.dryRun,
                              .force = command.force,
                              .strict = command.strict,
                              .excludes = command.excludes,
                              .jsonFd = command.json ? STDOUT_FILENO : -1};
  const talvern::RunResult result = talvern::RunConversion(context);
  PrintNotices(result.removed);
  if (!result.status.ok()) {
    std::fprintf(stderr, "talvern: %s\n", result.status.error().text.c_str());
    PrintNotices(result.notices);
    return static_cast<int>(talvern::ExitCodeFor(result.status));
  }
  if (command.json) {
    PrintNotices(result.notices);
    PrintWarnings(result.warnings);
    return 0;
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

// --init: TALVERN.DEF and a first catalog from the disk; the line saying
// what was written on standard output, what was removed and the warnings on
// standard error.
int Init(const std::filesystem::path& here, const talvern::CommandLine& command) {
  talvern::Result<talvern::InitResult> made = talvern::InitCollection(
      talvern::FileSystem(here),
      talvern::InitRequest{command.folders, command.excludes, talvern::StopFlag(&stopSignal)});
  if (!made.ok()) {
    std::fprintf(stderr, "talvern: %s\n", made.error().text.c_str());
    return static_cast<int>(talvern::ExitCodeFor(made.status()));
  }
  PrintNotices(made->removed);
  // Both files are in place: a line that cannot be printed says so and
  // changes nothing else.
  const int status = PrintText(made->line + "\n", " (the files were written)");
  PrintWarnings(made->warnings);
  return status;
}

int Main(int argc, char** argv) {
  talvern::CommandLine command = talvern::ReadCommandLine(argc, argv);
  switch (command.action) {
    case talvern::CommandAction::kRun:
    case talvern::CommandAction::kWriteCatalog:
    case talvern::CommandAction::kInit:
      break;
    case talvern::CommandAction::kShowHelp:
      return PrintText(talvern::UsageText());
    case talvern::CommandAction::kShowVersion:
      return PrintText(talvern::VersionLines());
    case talvern::CommandAction::kBadUsage:
      return Refuse(command.complaint + "\nTry 'talvern --help'.");
  }
  const bool init = command.action == talvern::CommandAction::kInit;
  talvern::StartFolder start = talvern::EnterStartFolder(command.directories, !init);
  if (!start.complaint.empty()) {
    // A script reading --json learns of it as of a run that stopped.
    if (command.json) {
      WriteWhole(STDOUT_FILENO,
                 talvern::JsonErrorLine(
                     start.complaint,
                     static_cast<int>(talvern::ExitCodeFor(talvern::InputError(start.complaint)))));
    }
    return Refuse(start.complaint);
  }
  const std::filesystem::path& here = start.path;
  InstallStopHandlers();
  // A reader that goes away early (talvern | head) must not kill the run
  // midway: screen writes then fail quietly and the files are still closed.
  std::signal(SIGPIPE, SIG_IGN);
  // A file-size limit comes back from the write as EFBIG and takes the
  // failure exit like a full disk, instead of killing the run mid-write.
  std::signal(SIGXFSZ, SIG_IGN);

  if (command.action == talvern::CommandAction::kWriteCatalog) {
    std::vector<std::string> removed;
    std::vector<std::string> warnings;
    talvern::Result<talvern::WrittenCatalog> written =
        talvern::WriteCatalog(talvern::FileSystem(here), command.catalogFile, STDOUT_FILENO,
                              talvern::StopFlag(&stopSignal), &removed, &warnings);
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

  if (init) {
    return Init(here, command);
  }
  if (command.dryRun || command.json) {
    return QuietRun(here, command);
  }

  talvern::SystemClock clock;
  talvern::FileSystem files(here);
  std::unique_ptr<talvern::OutputConsole> screen = talvern::OpenScreen(clock, STDOUT_FILENO);
  talvern::RunResult result;
  {
    JobControl jobControl(screen->terminalModes());
    talvern::RunContext context{.files = files,
                                .console = *screen,
                                .clock = clock,
                                .stop = talvern::StopFlag(&stopSignal),
                                .force = command.force,
                                .strict = command.strict,
                                .excludes = command.excludes};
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
