#include "cli/command_line.h"

#include <getopt.h>

#include <string_view>

#include "model/version.h"

namespace talvern {

namespace {

// The leading ":" makes a missing option value come back as ':'.
constexpr char kShortOptions[] = ":hVC:n";
constexpr int kWriteCatalogOption = 'w' + 256;
constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"directory", required_argument, nullptr, 'C'},
    {"dry-run", no_argument, nullptr, 'n'},
    {"write-catalog", required_argument, nullptr, kWriteCatalogOption},
    {nullptr, 0, nullptr, 0},
};

constexpr std::string_view kCopyrightYear = "2026";

// The long name of the option whose value is `value`, or "".
std::string LongName(int value) {
  for (const option& entry : kLongOptions) {
    if (entry.name != nullptr && entry.val == value) {
      return entry.name;
    }
  }
  return "";
}

constexpr char kNoCatalogName[] = "--write-catalog needs the name of the catalog to write";

// What getopt_long's '?' or ':' for the option just read means, in the
// words the GNU tools use; `word` is the argument the option came in.
std::string Complaint(int result, int optionValue, std::string_view word) {
  bool isLong = word.substr(0, 2) == "--";
  if (result == ':') {
    if (optionValue == kWriteCatalogOption) {
      return kNoCatalogName;
    }
    return std::string(isLong ? "--directory" : "-C") + " needs the name of the folder to run in";
  }
  if (optionValue == 0) {
    return "unrecognized option '" + std::string(word) + "'";
  }
  // A valid value with '?': a long option that takes no value was given one.
  std::string name = LongName(optionValue);
  if (isLong && !name.empty()) {
    return "option '--" + name + "' doesn't allow an argument";
  }
  return "invalid option -- '" + std::string(1, static_cast<char>(optionValue)) + "'";
}

}  // namespace

CommandLine ReadCommandLine(int argc, char* argv[]) {
  bool help = false;
  bool version = false;
  CommandLine command;
  bool writeNothing = false;
  int writeCatalogs = 0;
  opterr = 0;  // the caller prints the complaint
  optind = 0;  // glibc: 0 starts a fresh scan
  int option;
  while ((option = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr)) != -1) {
    std::string complaint;
    switch (option) {
      case 'h':
        help = true;
        break;
      case 'V':
        version = true;
        break;
      case 'C':
        command.directories.push_back(optarg);
        break;
      case 'n':
        writeNothing = true;
        break;
      case kWriteCatalogOption:
        if (++writeCatalogs > 1) {
          complaint = "--write-catalog takes one catalog to write";
        } else if (*optarg == '\0') {
          // An empty value ("--write-catalog=") names no catalog either.
          complaint = kNoCatalogName;
        }
        command.catalogFile = optarg;
        break;
      default:
        // getopt_long has stepped past the argument it complains of.
        complaint = Complaint(option, optopt, optind > 0 ? argv[optind - 1] : "");
        break;
    }
    if (command.complaint.empty()) {
      command.complaint = complaint;
    }
  }
  // getopt_long moves the operands to the end; neither command takes any.
  if (optind < argc && command.complaint.empty()) {
    command.complaint = "unexpected argument '" + std::string(argv[optind]) + "'";
  }
  // The write-back writes nothing but its FILE: there is nothing to try.
  if (writeNothing && writeCatalogs > 0 && command.complaint.empty()) {
    command.complaint = "options --dry-run and --write-catalog cannot be used together";
  }
  if (!command.complaint.empty()) {
    command.action = CommandAction::kBadUsage;
  } else if (help) {
    command.action = CommandAction::kShowHelp;
  } else if (version) {
    command.action = CommandAction::kShowVersion;
  } else if (writeCatalogs == 1) {
    command.action = CommandAction::kWriteCatalog;
  } else if (writeNothing) {
    command.action = CommandAction::kDryRun;
  }
  return command;
}

std::string UsageText() {
  return R"(Usage: talvern [-C DIR] [-n]
       talvern [-C DIR] --write-catalog FILE
       talvern --help | --version
Converts the QEL catalog named in TALVERN.DEF into a dBASE III file,
reconciling it with the files on disk.

Run it with no arguments in the folder that holds TALVERN.DEF, or name that
folder with -C DIR. It writes the database named there and the summary
TALVERN.SUM, replacing earlier files of those names only when the run ends
normally, and shows its progress on the screen. The earlier database is kept
as NAME.bak beside it (TALVERN.DBF.bak, one generation); the run says so when
it was changed after the run that wrote it.

Options:
  -C, --directory=DIR   run (or write the catalog) as if started in DIR; a
                        relative FILE of --write-catalog is then in DIR too
  -n, --dry-run         do the whole run, but write, rename and remove
                        nothing: print what TALVERN.SUM would hold
  --write-catalog FILE  write a new catalog FILE from the database that
                        TALVERN.DEF names (an edited one, say), for the next
                        run to read; nothing else is read or written. A
                        FILE of - is standard output (the count line then
                        goes to standard error); a symbolic link is
                        followed, a device or named pipe written through
  -h, --help            print this text and exit
  -V, --version         print the version and exit

Exit status:
  0    normal end
  1    an output could not be written, or memory ran out; nothing was
       replaced unless the message says the database was
  2    no TALVERN.DEF, a fault in it or the catalog, or a wrong argument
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
