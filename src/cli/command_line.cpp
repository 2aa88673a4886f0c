/*
 * Turns argv into one CommandLine that carries either an action to perform or the first complaint
 * met, and supplies the help and version texts. getopt_long walks the arguments against the short
 * and long option tables; the switch records flags and values, and Complaint puts into words what
 * getopt_long rejects. Then come the operands, the table of options that exclude each other, and
 * last the choice of action, which therefore sees a fault from any earlier step. A complaint does
 * not end the scan, but later ones cannot replace it. The scan runs on getopt's global variables,
 * so two calls must not overlap.
 */
#include "cli/command_line.h"

#include <getopt.h>

#include <string_view>
#include <utility>
#include <vector>

#include "model/version.h"

namespace talvern {

namespace {

// The leading ":" makes a missing option value come back as ':'.
constexpr char kShortOptions[] = ":hVC:nfx:";
// These four options have no short letter. Adding 256 lifts the value above the range of a char
// ('w' + 256 is 375), so it cannot collide with a short option or with the '?' and ':' that
// getopt_long returns.
constexpr int kWriteCatalogOption = 'w' + 256;
constexpr int kStrictOption = 's' + 256;
constexpr int kInitOption = 'i' + 256;
constexpr int kJsonOption = 'j' + 256;
// The entry of nulls at the end is the end mark getopt_long needs; loops over the table must test
// for its null name. With a null flag pointer getopt_long returns the fourth field, so a long
// option and its short letter share one case in the switch.
constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"directory", required_argument, nullptr, 'C'},
    {"dry-run", no_argument, nullptr, 'n'},
    {"exclude", required_argument, nullptr, 'x'},
    {"force", no_argument, nullptr, 'f'},
    {"init", no_argument, nullptr, kInitOption},
    {"json", no_argument, nullptr, kJsonOption},
    {"strict", no_argument, nullptr, kStrictOption},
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
  // Complaint relies on the empty result to tell a short letter with no long form from a known
  // option.
  return "";
}

// Shared by two paths: the value missing altogether, worded in Complaint, and the value given but
// empty, caught in the switch.
constexpr char kNoCatalogName[] = "--write-catalog needs the name of the catalog to write";

// The long options that `word` ("--d", "--d=x") abbreviates, when it is no
// option's whole name.
std::vector<std::string> Abbreviated(std::string_view word) {
  // Drops the leading "--" and any "=value": in "--d=x" the "=" is at 3, so one character from
  // position 2 is taken, "d". The word must have at least two characters, or substr throws.
  std::string_view name = word.substr(
      2, word.find('=') == std::string_view::npos ? std::string_view::npos : word.find('=') - 2);
  std::vector<std::string> names;
  for (const option& entry : kLongOptions) {
    if (entry.name == nullptr) {
      continue;
    }
    // A whole name is not ambiguous even if it also begins a longer one, so matches collected so
    // far are dropped.
    if (name == entry.name) {
      return {};
    }
    // A prefix match: "d" collects "directory" and "dry-run", while "he" collects just "help".
    if (std::string_view(entry.name).substr(0, name.size()) == name) {
      names.emplace_back(entry.name);
    }
  }
  return names;
}

// The complaint for -x or --exclude given no pattern, or an empty one.
std::string NoPatternComplaint(bool isLong) {
  return std::string(isLong ? "--exclude" : "-x") + " needs a pattern of names to leave out";
}

// What getopt_long's '?' or ':' for the option just read means, in the
// words the GNU tools use; `word` is the argument the option came in.
std::string Complaint(int result, int optionValue, std::string_view word) {
  bool isLong = word.substr(0, 2) == "--";
  // ':' means a required value is missing, and optionValue then says which option wanted it.
  if (result == ':') {
    if (optionValue == kWriteCatalogOption) {
      return kNoCatalogName;
    }
    if (optionValue == 'x') {
      return NoPatternComplaint(isLong);
    }
    // Three options require a value, and two were handled above, so this must be -C. A new option
    // with a required value needs its own branch before this line, or it would be reported as
    // --directory.
    return std::string(isLong ? "--directory" : "-C") + " needs the name of the folder to run in";
  }
  if (optionValue == 0) {
    // glibc gives an abbreviation of two options no value of its own.
    if (std::vector<std::string> names = Abbreviated(word); isLong && names.size() > 1) {
      // The word is quoted without its value: "--d=x" gives "option '--d' is ambiguous;
      // possibilities: '--directory' '--dry-run'".
      std::string complaint = "option '" + std::string(word.substr(0, word.find('='))) +
                              "' is ambiguous; possibilities:";
      for (const std::string& name : names) {
        complaint += " '--" + name + "'";
      }
      return complaint;
    }
    // Reached when no long option, or none that is ambiguous, fits; here the word is quoted whole,
    // with any "=value".
    return "unrecognized option '" + std::string(word) + "'";
  }
  // A valid value with '?': a long option that takes no value was given one.
  std::string name = LongName(optionValue);
  // "--help=x" arrives here with 'h' and names --help. Both tests are needed, as an unknown short
  // letter has no long name to show.
  if (isLong && !name.empty()) {
    return "option '--" + name + "' doesn't allow an argument";
  }
  // An unknown short letter, so "-z" gives "invalid option -- 'z'".
  return "invalid option -- '" + std::string(1, static_cast<char>(optionValue)) + "'";
}

}  // namespace

CommandLine ReadCommandLine(int argc, char* argv[]) {
  bool help = false;
  bool version = false;
  bool init = false;
  bool writeNothing = false;
  CommandLine command;
  // Counted instead of flagged, because a second --write-catalog is itself a complaint.
  int writeCatalogs = 0;
  opterr = 0;  // the caller prints the complaint
  optind = 0;  // glibc: 0 starts a fresh scan
  int option;
  int longIndex = -1;
  while ((option = getopt_long(argc, argv, kShortOptions, kLongOptions, &longIndex)) != -1) {
    // Set by getopt_long only for an option given in its long form.
    const bool givenLong = longIndex >= 0;
    // getopt_long leaves the index alone for a short option. Without this reset, an empty -x after
    // --force would still look long and be reported as --exclude.
    longIndex = -1;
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
      case 'f':
        command.force = true;
        break;
      case kStrictOption:
        command.strict = true;
        break;
      case 'x':
        // optarg is not null here, since a missing value comes back as ':' and goes to the default
        // case. The empty pattern is still stored, but the complaint turns the action into bad
        // usage.
        if (*optarg == '\0') {
          complaint = NoPatternComplaint(givenLong);
        }
        command.excludes.push_back(optarg);
        break;
      case kInitOption:
        init = true;
        break;
      case kJsonOption:
        command.json = true;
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
    // Keeps the first complaint: for "-z --write-catalog=" the user hears of -z, not of the empty
    // name.
    if (command.complaint.empty()) {
      command.complaint = complaint;
    }
  }
  // getopt_long moves the operands to the end; only --init takes any.
  if (init) {
    // Left empty when --init has no operands.
    command.folders.assign(argv + optind, argv + argc);
  } else if (optind < argc && command.complaint.empty()) {
    // Names the first operand, and just when no option was already at fault.
    command.complaint = "unexpected argument '" + std::string(argv[optind]) + "'";
  }
  // The write-back reads nothing but the definition and the database, and
  // writes nothing but its FILE: there is nothing to try, no database to
  // replace and no warning before it replaces FILE. --init writes its two
  // files and shows nothing. The options of a run mean nothing to them.
  const struct {
    // True when both options of the pair were given; the two texts are the names shown in the
    // message. -x with --init and -C with anything have no row, as those combinations are allowed.
    bool given;
    const char* first;
    const char* second;
  } kApart[] = {
      {init && writeCatalogs > 0, "--init", "--write-catalog"},
      {init && writeNothing, "--dry-run", "--init"},
      {init && command.force, "--force", "--init"},
      {init && command.strict, "--init", "--strict"},
      {init && command.json, "--init", "--json"},
      {writeNothing && writeCatalogs > 0, "--dry-run", "--write-catalog"},
      {command.force && writeCatalogs > 0, "--force", "--write-catalog"},
      {command.strict && writeCatalogs > 0, "--strict", "--write-catalog"},
      {command.json && writeCatalogs > 0, "--json", "--write-catalog"},
      {!command.excludes.empty() && writeCatalogs > 0, "--exclude", "--write-catalog"},
  };
  // Rows are tried in table order, not in the order typed, and the first that holds supplies the
  // message: "-f -n --init" names --dry-run and --init, not --force.
  for (const auto& apart : kApart) {
    if (apart.given && command.complaint.empty()) {
      command.complaint = std::string("options ") + apart.first + " and " + apart.second +
                          " cannot be used together";
    }
  }
  // The order of these tests is the precedence. A complaint beats help, so "--help -z" is bad
  // usage, while "--help --init" shows the help because no row above forbids that pair.
  if (!command.complaint.empty()) {
    command.action = CommandAction::kBadUsage;
  } else if (help) {
    command.action = CommandAction::kShowHelp;
  } else if (version) {
    command.action = CommandAction::kShowVersion;
  } else if (writeCatalogs == 1) {
    // A count above one has already set a complaint, so testing for exactly one loses nothing.
    command.action = CommandAction::kWriteCatalog;
  } else if (init) {
    command.action = CommandAction::kInit;
  } else if (writeNothing) {
    // With none of these branches taken, the action keeps its default, kRun.
    command.action = CommandAction::kDryRun;
  }
  return command;
}

std::string UsageText() {
  // A raw string, so the backslash in FILES\OLD* stands for itself and line breaks print as typed.
  // A closing parenthesis directly followed by a double quote would end the text early. Nothing
  // ties it to the option tables, so a changed option must be edited here as well.
  return R"(Usage: talvern [-C DIR] [-n] [-f] [--strict] [--json] [-x PATTERN]...
       talvern [-C DIR] --write-catalog FILE
       talvern [-C DIR] --init [-x PATTERN]... [FOLDER]...
       talvern --help | --version
Converts the QEL catalog named in TALVERN.DEF into a dBASE III file,
reconciling it with the files on disk.

Run it with no arguments in the folder that holds TALVERN.DEF, or name that
folder with -C DIR. It writes the database named there and the summary
TALVERN.SUM, replacing earlier files of those names only when the run ends
normally, and shows its progress on the screen. The earlier database is kept
as NAME.bak beside it (TALVERN.DBF.bak, one generation). An earlier database
changed after the run that wrote it (an edit not yet written back) stops the
run before anything is written: write the catalog back first, or replace it
with --force. A search folder that does not exist or holds no file is named
on standard error after the run; its entries count as removed. Files the
catalog lacks are added, but for those TALVERN.IGN (beside TALVERN.DEF, one
pattern a line, "#" for a comment) or -x names, and the run's own files.

Start a collection with talvern --init, then talvern.

The cycle: talvern; edit the database; talvern --write-catalog CATALOG.QEL,
which replaces the catalog and keeps the earlier one as CATALOG.QEL.bak;
talvern, which reads the edit in.

Options:
  -C, --directory=DIR   run (or write the catalog) as if started in DIR; a
                        relative FILE of --write-catalog is then in DIR too
  -n, --dry-run         do the whole run, but write, rename and remove
                        nothing: print what TALVERN.SUM would hold
  -f, --force           replace an earlier database changed after the run
                        that wrote it, keeping it as NAME.bak, which the
                        next run replaces
  --strict              stop before anything is replaced on any warning
                        known then: a search folder that does not exist or
                        holds no file (exit status 2), an earlier database
                        that cannot be kept as NAME.bak (exit status 1)
  --json                in place of the screen (or with -n, of the summary's
                        text), print the outcome as JSON Lines: one object
                        per change, per warning, then the counts and exit
                        status, or the error that stopped the run
  -x, --exclude=PATTERN never add a file that PATTERN matches: a name with *
                        and ? (case ignored), or a search folder and a name
                        (FILES\OLD*) for that folder alone; may be repeated
  --init [FOLDER]...    write TALVERN.DEF and a first catalog CATALOG.QEL
                        listing the files of the FOLDERs (by default every
                        subfolder, or . where there is none); refused when
                        either file is there already
  --write-catalog FILE  write a new catalog FILE from the database that
                        TALVERN.DEF names (an edited one, say), for the next
                        run to read; nothing else is read or written. The
                        catalog itself is replaced as the run's outputs
                        are, the earlier one kept as NAME.bak. A FILE of
                        - is standard output (the count line then goes to
                        standard error); a symbolic link is followed, a
                        device or named pipe written through
  -h, --help            print this text and exit
  -V, --version         print the version and exit

Exit status:
  0    normal end
  1    an output could not be written, an earlier database was changed
       after the run that wrote it (without --force), or memory ran out;
       nothing was replaced unless the message says which file was
  2    no TALVERN.DEF, a fault in it, in TALVERN.IGN or the catalog, a bad
       pattern, a folder --init refuses, a wrong argument, or with --strict
       a search folder that does not exist or holds no file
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
  // The year is a string_view and is made a std::string before it is joined with +. Each piece
  // brings its own line end, the last one included.
  return "talvern " + std::string(kVersionNumber) + "\n" + "Copyright (C) " +
         std::string(kCopyrightYear) + " " + std::string(kAuthorLine) + "\n" +
         "License MIT: <https://opensource.org/licenses/MIT>\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace talvern
