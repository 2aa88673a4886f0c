// The program's arguments: none for the run (-n for one that writes nothing),
// --write-catalog FILE for the write-back, -C DIR for either, or a request
// for one of the texts that describe the program.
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
  kBadUsage,      // any other argument
};

struct CommandLine {
  CommandAction action = CommandAction::kRun;
  std::string catalogFile;  // for kWriteCatalog
  // For kRun, kDryRun and kWriteCatalog: the folders of -C DIR, in the order given;
  // each is entered from the one before, as make -C does.
  std::vector<std::string> directories;
  std::string complaint;  // for kBadUsage: what is wrong, in words
};

// Reads `argv` as main receives it. Long options may be abbreviated; "--"
// ends the options. --help wins over --version, and both over the
// commands; any other argument, anywhere, makes the whole command line bad
// usage, and the complaint names the first one met.
CommandLine ReadCommandLine(int argc, char* argv[]);

// What --help prints.
std::string UsageText();
// What --version prints: the name and version number, the copyright line,
// the licence and the warranty.
std::string VersionLines();

}  // namespace talvern

#endif  // TALVERN_CLI_COMMAND_LINE_H_
