#include "cli/command_line.h"

#include <getopt.h>

#include <string_view>

#include "model/version.h"

namespace talvern {

namespace {

// The leading ":" makes a missing option value come back as ':'.
constexpr char kShortOptions[] = ":hV";
constexpr int kWriteCatalogOption = 'w' + 256;
constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"write-catalog", required_argument, nullptr, kWriteCatalogOption},
    {nullptr, 0, nullptr, 0},
};

constexpr std::string_view kCopyrightYear = "2026";

constexpr char kNoArguments[] = "takes no arguments; run it in the folder that holds TALVERN.DEF";

}  // namespace

CommandLine ReadCommandLine(int argc, char* argv[]) {
  bool help = false;
  bool version = false;
  bool bad = false;
  CommandLine command;
  command.complaint = kNoArguments;
  int writeCatalogs = 0;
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
      case kWriteCatalogOption:
        ++writeCatalogs;
        command.catalogFile = optarg;
        break;
      case ':':
        bad = true;
        command.complaint = "--write-catalog needs the name of the catalog to write";
        break;
      default:
        bad = true;
        break;
    }
  }
  // getopt_long moves the operands to the end; the run takes none.
  if (optind < argc) {
    bad = true;
  }
  if (writeCatalogs > 1) {
    bad = true;
    command.complaint = "--write-catalog takes one catalog to write";
  }
  if (bad) {
    command.action = CommandAction::kBadUsage;
  } else if (help) {
    command.action = CommandAction::kShowHelp;
  } else if (version) {
    command.action = CommandAction::kShowVersion;
  } else if (writeCatalogs == 1) {
    command.action = CommandAction::kWriteCatalog;
  }
  return command;
}

std::string UsageText() {
  return R"(Usage: talvern
       talvern --write-catalog FILE
       talvern --help | --version
Converts the QEL catalog named in TALVERN.DEF into a dBASE III file,
reconciling it with the files on disk.

Run it with no arguments in the folder that holds TALVERN.DEF. It writes the
database named there and the summary TALVERN.SUM, replacing earlier files of
those names only when the run ends normally, and shows its progress on the
screen.

Options:
  --write-catalog FILE  write a new catalog FILE from the database that
                        TALVERN.DEF names (an edited one, say), for the next
                        run to read; nothing else is read or written
  -h, --help            print this text and exit
  -V, --version         print the version and exit

Exit status:
  0    normal end
  1    the output could not be written; nothing was replaced
  2    a fault in TALVERN.DEF or the catalog, or a wrong argument
  129  hung up (SIGHUP)
  130  interrupted (SIGINT)
  131  quit (SIGQUIT)
  143  terminated (SIGTERM)

Environment:
  NO_COLOR  when set and not empty, the screen is drawn without colours
  TERM      when "dumb", the final screen is printed as plain text, as it is
            for a pipe or a terminal smaller than 80x25

See talvern(1).
)";
}

std::string VersionLines() {
  return "talvern " + std::string(kVersionNumber) + "\n" + "Copyright (C) " +
         std::string(kCopyrightYear) + " " + std::string(kAuthorLine) + "\n" +
         "License MIT: <https://opensource.org/licenses/MIT>\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace talvern
