// talvern: converts the catalog named by TALVERN.DEF in the current folder
// (or the one -C names) into a dBASE III file, reconciling it with the disk
// on the way. Reads the command line and hands it to its command.
#include <unistd.h>

#include <cstddef>
#include <new>
#include <string>

#include "base/exit_code.h"
#include "base/messages.h"
#include "base/process_signals.h"
#include "cli/command_line.h"
#include "cli/start_folder.h"
#include "convert/quiet_run.h"
#include "convert/run_on_screen.h"
#include "files/file_access.h"
#include "init/init_command.h"
#include "writeback/write_catalog_command.h"

namespace {

// A fault of the command line or of the folder to run in, said on
// standard error.
int Refuse(const std::string& text) {
  return talvern::SayAndExit(talvern::InputError(text));
}

int Main(int argc, char** argv) {
  const talvern::CommandLine command = talvern::ReadCommandLine(argc, argv);
  switch (command.action) {
    case talvern::CommandAction::kRun:
    case talvern::CommandAction::kDryRun:
    case talvern::CommandAction::kWriteCatalog:
    case talvern::CommandAction::kInit:
      break;
    case talvern::CommandAction::kShowHelp:
      return talvern::PrintText(talvern::UsageText());
    case talvern::CommandAction::kShowVersion:
      return talvern::PrintText(talvern::VersionLines());
    case talvern::CommandAction::kBadUsage:
      return Refuse(command.complaint + "\nTry 'talvern --help'.");
  }
  const bool init = command.action == talvern::CommandAction::kInit;
  const talvern::StartFolder start = talvern::EnterStartFolder(command.directories, !init);
  if (!start.complaint.empty()) {
    // A script reading --json learns of it as of a run that stopped.
    if (command.json) {
      talvern::JsonNotStarted(talvern::InputError(start.complaint));
    }
    return Refuse(start.complaint);
  }
  const talvern::StopFlag stop = talvern::TakeStopSignals();
  talvern::IgnoreWriteSignals();
  const talvern::RunChoices choices{command.force, command.strict, command.excludes, command.json};
  switch (command.action) {
    case talvern::CommandAction::kWriteCatalog:
      return talvern::WriteCatalogCommand(start.path, command.catalogFile, stop);
    case talvern::CommandAction::kInit:
      return talvern::InitCommand(start.path,
                                  talvern::InitRequest{command.folders, command.excludes, stop});
    case talvern::CommandAction::kDryRun:
      return talvern::DryRun(start.path, choices, stop);
    default:
      return command.json ? talvern::JsonRun(start.path, choices, stop)
                          : talvern::RunOnScreen(start.path, choices, stop);
  }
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
    std::size_t written = 0;
    talvern::WriteAll(STDERR_FILENO, "talvern: Out of memory\n", -1, &written);
    return static_cast<int>(talvern::ExitCodeFor(talvern::OutOfMemoryError()));
  }
}
