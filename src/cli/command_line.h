// The program's arguments: none for the run (-n for a dry run, -f to
// replace an edited database, --strict to stop on any warning, --json for
// its outcome as JSON Lines, -x PATTERN for files never to add),
// --write-catalog FILE for the write-back, --init [FOLDER...] for a new
// collection, -C DIR for any of them, or a request for one of the texts
// that describe the program.
#ifndef TALVERN_CLI_COMMAND_LINE_H_
#define TALVERN_CLI_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace talvern {

enum class CommandAction {
  kRun,           // no arguments: the conversion
  kDryRun,        // -n or --dry-run: the conversion, writing nothing
  kShowHelp,      // --help or -h
  kShowVersion,   // --version or -V
  kWriteCatalog,  // --write-catalog FILE
  kInit,          // --init [FOLDER...]
  kBadUsage,      // any other argument
};

struct CommandLine {
  CommandAction action = CommandAction::kRun;
  std::string catalogFile;  // for kWriteCatalog
  bool force = false;       // for kRun and kDryRun: -f or --force
  bool strict = false;      // for kRun and kDryRun: --strict
  bool json = false;        // for kRun and kDryRun: --json
  // For kRun, kDryRun and kInit: the patterns of -x PATTERN and --exclude=PATTERN,
  // in the order given.
  std::vector<std::string> excludes;
  // For kInit: the FOLDERs to search, as given.
  std::vector<std::string> folders;
  // For every command: the folders of -C DIR, in the order given;
  // each is entered from the one before, as make -C does.
  std::vector<std::string> directories;
  std::string complaint;  // for kBadUsage: what is wrong, in words
};

// Reads `argv` as main receives it. Long options may be abbreviated; "--"
// ends the options. --help wins over --version, and both over the
// commands; any other argument, anywhere, makes the whole command line bad
// usage, and the complaint names the first one met. Only --init takes
// operands.
CommandLine ReadCommandLine(int argc, char* argv[]);

// What --help prints.
std::string UsageText();
// What --version prints: the name and version number, the copyright line,
// the licence and the warranty.
std::string VersionLines();

}  // namespace talvern

#endif  // TALVERN_CLI_COMMAND_LINE_H_
