/*
 * Turns the program's arguments into one action and holds the texts for help and version. The scan
 * just notes what it saw and the choice is made after it, so the order of the options does not
 * matter.
 */
#include "run/command_line.h"

#include <getopt.h>

#include "model/version.h"

namespace talvern {

namespace {

constexpr char kShortOptions[] = "hV";
// Each long option returns its short letter, so both forms reach the same case below; the row of
// zeros ends the table for getopt_long.
constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

CommandLine ReadCommandLine(int argc, char* argv[]) {
  bool help = false;
  bool version = false;
  bool bad = false;
  opterr = 0;  // the caller words the complaint
  optind = 0;  // glibc: 0 starts a fresh scan
  int option;
  while ((option = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr)) != -1) {
    switch (option) {
      case 'h':
        help = true;
        break;
      case 'V':
        version = true;
        break;
      // getopt_long returns '?' for an unknown option, and for a value given to one that takes
      // none, such as --help=x.
      default:
        bad = true;
        break;
    }
  }
  // getopt_long moves the operands to the end; the run takes none.
  if (optind < argc) {
    bad = true;
  }
  CommandLine command;
  // A wrong argument outweighs the rest: "-h extra" is bad usage, while "-V -h" shows help. With
  // no arguments the action stays as CommandLine initialises it.
  if (bad) {
    command.action = CommandAction::kBadUsage;
  } else if (help) {
    command.action = CommandAction::kShowHelp;
  } else if (version) {
    command.action = CommandAction::kShowVersion;
  }
  return command;
}

std::string UsageText() {
  return R"(Usage: talvern
       talvern --help | --version
Converts the QEL catalog named in TALVERN.DEF into a dBASE III file,
reconciling it with the files on disk.

Run it with no arguments in the folder that holds TALVERN.DEF. It writes the
database named there and the summary TALVERN.SUM, both replacing earlier
files of those names, and shows its progress on the screen.

Options:
  -h, --help     print this text and exit
  -V, --version  print the version and exit

Exit status:
  0    normal end
  1    the output could not be written
  2    a fault in TALVERN.DEF or the catalog, or a wrong argument
  130  interrupted (SIGINT)
  143  terminated (SIGTERM)

Environment:
  NO_COLOR  when set and not empty, the screen is drawn without colours
  TERM      when "dumb", the final screen is printed as plain text, as it is
            for a pipe or a terminal smaller than 80x25

See talvern(1).
)";
}

std::string VersionLines() {
  return "talvern " + std::string(kVersionNumber) + "\n" + std::string(kAuthorLine) + "\n";
}

}  // namespace talvern
