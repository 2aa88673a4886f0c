// Runs the built binary in temporary folders and checks the bytes it writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <set>
#include <sstream>
#include <vector>

#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

struct Expected {
  const char* name;
  int size;
  const char* date;  // YYYYMMDD or 8 spaces
  const char* description;
  const char* code;
  std::vector<std::string> extended;
  char offline;
};

const char kDefault[] = "Found on disk, not yet described>";

// The records the example run must write, in order: the catalog's entries
// from its last line up, then the files found on disk that it lacks.
const std::vector<Expected>& ExampleRecords() {
  static const std::vector<Expected> records = {
      {"UNCR8080.ARC",
       4086,
       "19900921",
       "Crunch/Uncrunch f\x81r INTEL 8080 CPU's.",
       "CMP",
       {},
       ' '},
      {"UNARC16.LBR",
       69760,
       "19901208",
       "Latest Archive (.ARC or .ARC) Extracter for",
       "CMP",
       {"| CP/M"},
       ' '},
      {"QL40.ARC",
       104569,
       "19910811",
       "The ULTIMATE file viewing utility for CP/M!",
       "VEW",
       {"| (.LBR's)"},
       'T'},
      {"LT31.LBR",
       64768,
       "19920319",
       "Automatically extracts and uncompresses fil",
       "CMP",
       {"| from libraries, including crunch-z, crunch-y", "| and squeezed files! Latest release."},
       ' '},
      {"LBREXT22.ARC",
       18304,
       "19900802",
       "Uncompresses Squeesed and Crunched files fr",
       "CMP",
       {"| libraries (for CP/M 2.2)"},
       ' '},
      {"DELBR.COM",
       13440,
       "19900714",
       "Automatically unpacks Library (.LBR)",
       "CMP",
       {"| archives."},
       ' '},
      {"CRUNCH-Y.ARC",
       14203,
       "19910810",
       "Crunch-Y. Crunches and uncrunches *.?Y?",
       "CMP",
       {"| files!"},
       ' '},
      {"CRLZH20.LBR", 143616, "19920502", "Ver 2.0 LZH for CP/M", "CMP", {}, ' '},
      {"CPMUNARJ.ARK", 24064, "20040117", "Unpacks Ms-Dos ARJ files", "CMP", {}, ' '},
      {"BOOZ.COM", 14592, "19910401", "Upacker for \".ZOO\" archives (bare bones)", "CMP", {}, ' '},
      {"ARK11.ARC", 16384, "19910310", "Archive programme for CP/M - makes .ARCs", "CMP", {}, ' '},
      {"README.TXT", 1234, "20030614", kDefault, "CMP", {}, ' '},
      {"TYPESQ.COM", 8192, "19900916", kDefault, "CMP", {}, ' '},
      {"UU.LBR", 21888, "19920902", kDefault, "CMP", {}, ' '},
      {"VLU108.ARC", 46995, "19910810", kDefault, "CMP", {}, ' '},
  };
  return records;
}

// The dBASE III file the example must produce, built from the field table
// and the expected records, with the header dated today.
std::string ExampleDatabase() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  size_t count = ExampleRecords().size();
  std::string bytes(32, '\0');
  bytes[0] = 3;
  bytes[1] = static_cast<char>(local.tm_year);
  bytes[2] = static_cast<char>(local.tm_mon + 1);
  bytes[3] = static_cast<char>(local.tm_mday);
  bytes[4] = static_cast<char>(count);
  bytes[8] = static_cast<char>(385 & 0xFF);
  bytes[9] = static_cast<char>(385 >> 8);
  bytes[10] = static_cast<char>(447 & 0xFF);
  bytes[11] = static_cast<char>(447 >> 8);
  bytes[29] = 1;  // code page 437
  for (const FieldRow& field : kStandardFields) {
    std::string descriptor(32, '\0');
    descriptor.replace(0, std::string(field.name).size(), field.name);
    descriptor[11] = field.type[0];
    descriptor[16] = static_cast<char>(field.width);
    bytes += descriptor;
  }
  bytes += '\r';
  for (const Expected& e : ExampleRecords()) {
    std::string record(1, ' ');
    record += Padded(e.name, 12);
    std::string size = std::to_string(e.size);
    record +=
        std::string(9 - size.size(), ' ') + size + e.date + Padded(e.description, 43) + e.code;
    for (size_t i = 0; i < 5; ++i) {
      record += Padded(i < e.extended.size() ? e.extended[i] : "", 74);
    }
    record += e.offline;
    bytes += record;
  }
  bytes += '\x1A';
  return bytes;
}

TEST(EndToEnd, ExampleRunWritesTheExpectedDatabaseAndSummary) {
  ScopedTempDir dir;
  fs::path folder = PrepareExample(dir);
  ShellResult run = RunTalvern(folder);
  ASSERT_EQ(0, run.exitCode) << run.out << run.err;
  EXPECT_EQ("", run.err);
  // In a pipe the final screen is printed as UTF-8 text, blank rows left out.
  std::string bar;
  for (int i = 0; i < 54; ++i) {
    bar += "\u2550";
  }
  auto framed = [](const char* inner) {
    return "           \u2551" + std::string(inner) + "\u2551\n";
  };
  std::string screen = "                         QEL/dBASE III CONVERSION 0.6\u00df\n";
  screen += "                                       by\n";
  screen += "                               The TALVERN Group\n";
  screen += "           \u2554" + bar + "\u2557\n";
  screen += framed("    10 pre-existing file(s) verified, and/or adjusted ");
  screen += framed("     1 pre-verified file(s) assumed to be offline     ");
  screen += framed("     4 file(s) added to the data base                 ");
  screen += framed("     1 file(s) removed from the data base             ");
  screen += framed(" -----                                                ");
  screen += framed("    15 Total files placed into output file.           ");
  screen += "           \u255a" + bar + "\u255d\n";
  EXPECT_EQ(screen, run.out);

  std::string database = ReadFile(folder / "TALVERN.DBF");
  std::string expected = ExampleDatabase();
  ASSERT_EQ(expected.size(), database.size());
  EXPECT_EQ(expected.substr(0, 385), database.substr(0, 385)) << "header";
  for (size_t i = 0; i < ExampleRecords().size(); ++i) {
    size_t at = 385 + i * 447;
    EXPECT_EQ(expected.substr(at, 447), database.substr(at, 447)) << "record " << i + 1;
  }
  EXPECT_EQ(expected, database);

  EXPECT_EQ(ExampleSummary({"README.TXT", "TYPESQ.COM", "UU.LBR", "VLU108.ARC"}, 10),
            ReadFile(folder / "TALVERN.SUM"));
}

// A catalog's two-digit year stands for 1980-2079: a file of 2004 whose
// catalog date is 04 is not adjusted, and an offline entry of 05 is dated
// 2005 in its record.
TEST(EndToEnd, TwoDigitYearsStandForTheYears1980To2079) {
  ScopedTempDir dir;
  fs::path folder = PrepareExample(dir);
  Replace(folder / "CATALOG.QEL", "01-17-93", "01-17-04");
  Replace(folder / "CATALOG.QEL", "104569 08-11-91 *", "104569 06-07-05 *");
  ShellResult run = RunTalvern(folder);
  ASSERT_EQ(0, run.exitCode) << run.out << run.err;
  const std::string summary = ReadFile(folder / "TALVERN.SUM");
  EXPECT_EQ(std::string::npos, summary.find("CPMUNARJ.ARK")) << summary;

  const std::string database = ReadFile(folder / "TALVERN.DBF");
  const std::size_t offline = database.find(Padded("QL40.ARC", 12));
  ASSERT_NE(std::string::npos, offline);
  // After the name: nine columns of size, then the date.
  EXPECT_EQ("20050607", database.substr(offline + 12 + 9, 8));
}

// The example's database, read by other programs than this one: what
// `command` prints of it, run where the example ran.
ShellResult ReadByOtherProgram(const std::string& command) {
  ScopedTempDir dir;
  fs::path folder = PrepareExample(dir);
  EXPECT_EQ(0, RunTalvern(folder).exitCode);
  return RunIn(folder, command);
}

TEST(EndToEnd, ExampleDatabaseOpensInDbfread) {
  if (!HaveTool("/usr/bin/python3 -c 'import dbfread'")) {
    GTEST_SKIP() << "/usr/bin/python3 with the dbfread module is not installed";
  }
  // dbfread decodes with the header's code page and strips the padding.
  ShellResult read = ReadByOtherProgram(
      "/usr/bin/python3 -c \"import dbfread\n"
      "t = dbfread.DBF('TALVERN.DBF')\n"
      "print(t.encoding, len(t))\n"
      "for r in t: print('|'.join(str(v) for v in r.values()))\"");
  ASSERT_EQ(0, read.exitCode) << read.err;
  std::string expected = "cp437 15\n";
  for (const Expected& e : ExampleRecords()) {
    std::string date(e.date);
    std::string line = std::string(e.name) + "|" + std::to_string(e.size) + "|" +
                       date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2) + "|" +
                       e.description + "|" + e.code;
    for (size_t i = 0; i < 5; ++i) {
      line += "|" + (i < e.extended.size() ? e.extended[i] : "");
    }
    line += e.offline == 'T' ? "|True\n" : "|None\n";
    expected += line;
  }
  size_t umlaut = expected.find('\x81');
  expected.replace(umlaut, 1, "\xC3\xBC");  // cp437 0x81 is U+00FC
  EXPECT_EQ(expected, read.out);
}

// GDAL, through which QGIS reads it too, takes the header's code page and
// the field types: a number, a date, a blank as no value.
TEST(EndToEnd, ExampleDatabaseOpensInGdal) {
  if (!HaveTool("command -v ogrinfo")) {
    GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
  }
  ShellResult read = ReadByOtherProgram("ogrinfo -ro -al -q TALVERN.DBF");
  ASSERT_EQ(0, read.exitCode) << read.err;
  auto valueOf = [](const std::string& value) { return value.empty() ? "(null)" : value; };
  std::string expected;
  int number = 0;
  for (const Expected& e : ExampleRecords()) {
    const std::string date(e.date);
    expected += "OGRFeature(TALVERN):" + std::to_string(number++) + "\n";
    expected += "  NAME (String) = " + std::string(e.name) + "\n";
    expected += "  SIZE (Integer) = " + std::to_string(e.size) + "\n";
    expected +=
        "  DATE (Date) = " +
        valueOf(date.find_first_not_of(' ') == std::string::npos
                    ? ""
                    : date.substr(0, 4) + "/" + date.substr(4, 2) + "/" + date.substr(6, 2)) +
        "\n";
    expected += "  DESCRIPT (String) = " + valueOf(e.description) + "\n";
    expected += "  CODE (String) = " + valueOf(e.code) + "\n";
    for (std::size_t i = 0; i < 5; ++i) {
      expected += "  EXT" + std::to_string(i + 1) +
                  " (String) = " + valueOf(i < e.extended.size() ? e.extended[i] : "") + "\n";
    }
    expected += "  OFFLINE (String) = " + valueOf(e.offline == 'T' ? "T" : "") + "\n\n";
  }
  const std::size_t umlaut = expected.find('\x81');
  ASSERT_NE(std::string::npos, umlaut);
  expected.replace(umlaut, 1, "\xC3\xBC");  // cp437 0x81 is U+00FC
  const std::size_t first = read.out.find("OGRFeature(");
  ASSERT_NE(std::string::npos, first) << read.out;
  EXPECT_EQ(expected, read.out.substr(first));
}

TEST(EndToEnd, ExampleDatabaseOpensInDbfdump) {
  if (!HaveTool("command -v dbfdump")) {
    GTEST_SKIP() << "dbfdump (shapelib) is not installed";
  }
  // Raw, one field per line: "NAME: UNCR8080.ARC", "DATE: 19900921", ...
  ShellResult dump = ReadByOtherProgram("dbfdump -r -m TALVERN.DBF");
  ASSERT_EQ(0, dump.exitCode) << dump.err;
  std::string expected;
  int number = 0;
  for (const Expected& e : ExampleRecords()) {
    std::string size = std::to_string(e.size);
    expected += "\nRecord: " + std::to_string(number++) + "\nNAME: " + Padded(e.name, 12) +
                "\nSIZE: " + Padded(size, 9) + "\nDATE: " + e.date + "\n";
  }
  std::string got;
  std::istringstream lines(dump.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.rfind("Record:", 0) == 0 || line.rfind("NAME:", 0) == 0 ||
        line.rfind("SIZE:", 0) == 0 || line.rfind("DATE:", 0) == 0) {
      got += line + "\n";
    }
  }
  EXPECT_EQ(expected, got.substr(0, expected.size()));
}

TEST(EndToEnd, CommandLineOptionsPrintTheirTextAndTouchNothing) {
  ScopedTempDir dir;
  fs::path folder = PrepareExample(dir);
  auto listing = [&folder] {
    std::string names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
      names += entry.path().string() + "\n";
    }
    return names;
  };
  const std::string before = listing();
  const std::string binary = Quoted(TALVERN_BINARY);

  ShellResult help = RunIn(folder, binary + " --help");
  ASSERT_EQ(0, help.exitCode);
  EXPECT_EQ("", help.err);
  EXPECT_EQ(0u, help.out.find("Usage: talvern [-C DIR] [-n] [-f] [--strict] [--json] [-x "
                              "PATTERN]...\n"))
      << help.out;
  for (const char* item :
       {"TALVERN.DEF", "TALVERN.SUM", "[-C DIR] --write-catalog FILE", "-n, --dry-run",
        "-f, --force", "--strict", "TALVERN.DBF.bak", "129", "130", "131", "143", "NO_COLOR",
        "TERM", "See talvern(1).", "--init [FOLDER]...", "CATALOG.QEL", "--json",
        "-x, --exclude=PATTERN", "TALVERN.IGN"}) {
    EXPECT_NE(std::string::npos, help.out.find(item)) << item;
  }

  const std::string kVersion =
      "talvern 0.6\nCopyright (C) 2026 The TALVERN Group\n"
      "License MIT: <https://opensource.org/licenses/MIT>\n"
      "There is NO WARRANTY, to the extent permitted by law.\n";
  auto badUsage = [](const std::string& complaint) {
    return "talvern: " + complaint + "\nTry 'talvern --help'.\n";
  };
  struct Case {
    const char* arguments;
    int exitCode;
    std::string out;
    std::string err;
  };
  const Case kCases[] = {
      {"-h", 0, help.out, ""},
      {"--he", 0, help.out, ""},  // a long option may be abbreviated
      {"--version --help", 0, help.out, ""},
      {"--version", 0, kVersion, ""},
      {"-V", 0, kVersion, ""},
      {"-q", 2, "", badUsage("invalid option -- 'q'")},
      {"--verbose", 2, "", badUsage("unrecognized option '--verbose'")},
      {"--help=yes", 2, "", badUsage("option '--help' doesn't allow an argument")},
      {"TALVERN.DEF", 2, "", badUsage("unexpected argument 'TALVERN.DEF'")},
      {"--version extra", 2, "", badUsage("unexpected argument 'extra'")},
      {"-", 2, "", badUsage("unexpected argument '-'")},
      {"--help --write-catalog NEW.QEL", 0, help.out, ""},
      {"--write-catalog", 2, "",
       "talvern: --write-catalog needs the name of the catalog to write\n"
       "Try 'talvern --help'.\n"},
      {"--write-catalog A.QEL --write-catalog B.QEL", 2, "",
       "talvern: --write-catalog takes one catalog to write\nTry 'talvern --help'.\n"},
      {"--write-catalog A.QEL extra", 2, "", badUsage("unexpected argument 'extra'")},
      {"-n --write-catalog NEW.QEL", 2, "",
       badUsage("options --dry-run and --write-catalog cannot be used together")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.arguments);
    ShellResult run = RunIn(folder, binary + " " + c.arguments);
    EXPECT_EQ(c.exitCode, run.exitCode);
    EXPECT_EQ(c.out, run.out);
    EXPECT_EQ(c.err, run.err);
  }
  EXPECT_EQ(before, listing()) << "an option wrote a file";

  // A text that cannot be written is a failure, not a success.
  ShellResult full = RunIn(folder, "{ " + binary + " --version >/dev/full; }");
  EXPECT_EQ(1, full.exitCode);
  EXPECT_EQ("talvern: cannot write to standard output: No space left on device\n", full.err);
}

TEST(EndToEnd, OutputsReplaceSymbolicLinksInsteadOfWritingThroughThem) {
  ScopedTempDir dir;
  fs::path folder = PrepareExample(dir);
  WriteFile(dir.path() / "elsewhere.dbf", "not the run's");
  WriteFile(dir.path() / "elsewhere.sum", "not the run's either");
  fs::create_symlink(dir.path() / "elsewhere.dbf", folder / "TALVERN.DBF");
  fs::create_symlink(dir.path() / "elsewhere.sum", folder / "TALVERN.SUM");
  ShellResult run = RunTalvern(folder);
  ASSERT_EQ(0, run.exitCode) << run.err;
  EXPECT_FALSE(fs::is_symlink(folder / "TALVERN.DBF"));
  EXPECT_FALSE(fs::is_symlink(folder / "TALVERN.SUM"));
  // The link is what stood at the database's name: it is kept as the
  // backup, still leading where it led.
  EXPECT_EQ(dir.path() / "elsewhere.dbf", fs::read_symlink(folder / "TALVERN.DBF.bak"));
  EXPECT_EQ(ExampleDatabase(), ReadFile(folder / "TALVERN.DBF"));
  EXPECT_EQ(0u, ReadFile(folder / "TALVERN.SUM").find("- Error NULU152.LBR"));
  EXPECT_EQ("not the run's", ReadFile(dir.path() / "elsewhere.dbf"));
  EXPECT_EQ("not the run's either", ReadFile(dir.path() / "elsewhere.sum"));
}

// The example's definition with one line changed.
fs::path ExampleWith(const ScopedTempDir& dir, const std::string& from, const std::string& to) {
  fs::path folder = PrepareExample(dir);
  Replace(folder / "TALVERN.DEF", from, to);
  return folder;
}

TEST(EndToEnd, OutputThatCannotBeCreatedIsReported) {
  {
    ScopedTempDir dir;
    fs::path folder = ExampleWith(dir, "TALVERN.DBF  the", "missing\\TALVERN.DBF  the");
    ShellResult run = RunTalvern(folder);
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ("talvern: db/LIB: Path not found; nothing was replaced\n", run.err);
  }
  {
    ScopedTempDir dir;
    fs::path folder = PrepareExample(dir);
    fs::create_directory(folder / "TALVERN.DBF");
    ShellResult run = RunTalvern(folder);
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ("talvern: db/LIB: Access denied; nothing was replaced\n", run.err);
  }
}

TEST(EndToEnd, DefinitionFaultsNameTheFileAndLine) {
  {
    ScopedTempDir dir;
    fs::create_directory(dir.path() / "run");
    ShellResult run = RunTalvern(dir.path() / "run");
    EXPECT_EQ(2, run.exitCode);
    EXPECT_EQ("", run.out);
    EXPECT_EQ("talvern: no TALVERN.DEF in " + fs::canonical(dir.path() / "run").string() +
                  " (run talvern in the folder that holds it, or use -C FOLDER)\n",
              run.err);
  }
  {
    ScopedTempDir dir;
    fs::path folder = ExampleWith(dir, "CMP  code given", "CMP\r\nx");
    ShellResult run = RunTalvern(folder);
    EXPECT_EQ(2, run.exitCode);
    EXPECT_EQ(0u, run.err.find("talvern: Illegal function call in TALVERN.DEF line 2")) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("Illegal function call in TALVERN.DEF line 2"));
  }
}

// Every name under `folder`, symbolic links not followed, and not looking
// into folders that cannot be listed.
std::set<std::string> NamesUnder(const fs::path& folder, const fs::path& base = {}) {
  std::set<std::string> names;
  std::error_code unlisted;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, unlisted)) {
    fs::path name = base / entry.path().filename();
    names.insert(name.string());
    if (fs::is_directory(fs::symlink_status(entry.path()))) {
      names.merge(NamesUnder(entry.path(), name));
    }
  }
  return names;
}

// An address-space limit far below 3 GiB (256 MiB). A sanitizer's runtime
// reserves far more at its start, so its builds run without one.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const std::string kSmallAddressSpace = "";
#else
const std::string kSmallAddressSpace = "ulimit -v 262144; ";
#endif

// Inputs that are not what they claim stop the run with exit 2 and a
// message that names the place: the outputs of an earlier run stay as they
// were and no file is added.
TEST(EndToEnd, BadInputsStopTheRunAndNameThePlace) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> spoil;
    std::string message;
    std::string before = "";  // shell words before the run's command
  };
  auto catalogLine = [](int number, const std::string& text) {
    return [=](const fs::path& folder) {
      std::string catalog = ReadFile(folder / "CATALOG.QEL");
      size_t start = 0;
      for (int i = 1; i < number; ++i) {
        start = catalog.find("\r\n", start) + 2;
      }
      catalog.replace(start, catalog.find("\r\n", start) - start, text);
      WriteFile(folder / "CATALOG.QEL", catalog);
    };
  };
  auto definition = [](const std::string& from, const std::string& to) {
    return [=](const fs::path& folder) { Replace(folder / "TALVERN.DEF", from, to); };
  };
  std::vector<Case> cases = {
      {"catalog is a named pipe",
       [](const fs::path& folder) {
         fs::remove(folder / "CATALOG.QEL");
         ASSERT_EQ(0, mkfifo((folder / "CATALOG.QEL").c_str(), 0644));
       },
       "Path/File access error: CATALOG.QEL (a named pipe has that name)"},
      {"catalog is a device", definition("CATALOG.QEL  the", "/dev/zero  the"),
       "Path/File access error: /dev/zero (a device has that name)"},
      {"catalog is a folder",
       [](const fs::path& folder) {
         fs::remove(folder / "CATALOG.QEL");
         fs::create_directory(folder / "CATALOG.QEL");
       },
       "Path/File access error: CATALOG.QEL (a folder has that name)"},
      // A file that is no definition is refused before it is held whole:
      // a valid one followed by 3 GiB of nothing (sparse), read with an
      // address space far smaller.
      {"definition file of 3 GiB",
       [](const fs::path& folder) { fs::resize_file(folder / "TALVERN.DEF", 3ull << 30); },
       "Overflow: TALVERN.DEF (the file is larger than 1 MiB)", kSmallAddressSpace},
      {"definition line over 64 KiB",
       definition("CATALOG.QEL  the", "CATALOG.QEL  " + std::string(70000, 'x') + "  the"),
       "Overflow in TALVERN.DEF line 1 (the line is longer than 64 KiB)"},
      {"definition file is a named pipe",
       [](const fs::path& folder) {
         fs::remove(folder / "TALVERN.DEF");
         ASSERT_EQ(0, mkfifo((folder / "TALVERN.DEF").c_str(), 0644));
       },
       "Path/File access error: TALVERN.DEF (a named pipe has that name)"},
      {"catalog line of another length", catalogLine(6, "ABCDEFGHIJKLMN"),
       "Bad record length in CATALOG.QEL line 6 (expected 79 characters, found 14)"},
      {"search folder in a loop of symbolic links",
       [](const fs::path& folder) {
         fs::create_symlink("LOOP", folder / "LOOP");
         Replace(folder / "TALVERN.DEF", "FILES\\", "LOOP\\");
       },
       "Path/File access error in TALVERN.DEF line 20 (search folder LOOP\\ cannot be listed: "
       "Too many levels of symbolic links)"},
      {"search folder is a file", definition("ARCHIVE\\", "CATALOG.QEL\\"),
       "Path/File access error in TALVERN.DEF line 21 (search folder CATALOG.QEL\\ cannot be "
       "listed: Not a directory)"},
      // A fault in the field table stops the run once the summary is open;
      // the reader's own tests take the other faults a table can have.
      {"field width other than the record's", definition("SIZE,N,9", "SIZE,N,10"),
       "Erroneous record string length in TALVERN.DEF line 9 (field 2, SIZE,N,10: the record "
       "holds 9 characters for this field)"},
  };
  if (::geteuid() != 0) {
    // Permissions bind only a user who is not root.
    cases.push_back(
        {"search folder without permission",
         [](const fs::path& folder) { fs::permissions(folder / "archive", fs::perms::none); },
         "Path/File access error in TALVERN.DEF line 21 (search folder ARCHIVE\\ "
         "cannot be listed: Permission denied)"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    fs::path folder = PrepareExample(dir);
    ASSERT_EQ(0, RunTalvern(folder).exitCode);
    const std::string database = ReadFile(folder / "TALVERN.DBF");
    const std::string summary = ReadFile(folder / "TALVERN.SUM");
    ASSERT_NO_FATAL_FAILURE(c.spoil(folder));
    const std::set<std::string> names = NamesUnder(folder);

    ShellResult run = RunIn(folder, c.before + Quoted(TALVERN_BINARY));
    EXPECT_EQ(2, run.exitCode);
    EXPECT_EQ("talvern: " + c.message + "; nothing was replaced\n", run.err);
    EXPECT_NE(std::string::npos, run.out.find(c.message.substr(0, 40))) << run.out;
    EXPECT_EQ(database, ReadFile(folder / "TALVERN.DBF"));
    EXPECT_EQ(summary, ReadFile(folder / "TALVERN.SUM"));
    EXPECT_EQ(names, NamesUnder(folder));
    fs::permissions(folder / "archive", fs::perms::owner_all);
  }
}

// A device or named pipe at an output's name would be put out of its place
// by the rename: the run refuses it before any work, and leaves it and the
// other output as they were.
TEST(EndToEnd, ADeviceOrNamedPipeAtAnOutputsNameIsRefused) {
  const struct Case {
    const char* what;
    const char* name;
    mode_t kind;
    const char* message;
  } cases[] = {
      {"a named pipe at TALVERN.SUM", "TALVERN.SUM", S_IFIFO,
       "Cannot write TALVERN.SUM: a named pipe has that name"},
      {"a named pipe at the database's name", "TALVERN.DBF", S_IFIFO,
       "Cannot write TALVERN.DBF: a named pipe has that name"},
      // Devices last: only root may make them.
      {"a device at TALVERN.SUM", "TALVERN.SUM", S_IFCHR,
       "Cannot write TALVERN.SUM: a device has that name"},
      {"a device at the database's name", "TALVERN.DBF", S_IFCHR,
       "Cannot write TALVERN.DBF: a device has that name"},
  };
  // The numbers of /dev/null, whatever may be written to it.
  const dev_t device = makedev(1, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.kind == S_IFCHR && ::geteuid() != 0) {
      if (UnderCi()) {
        FAIL() << "CI runs as root, which may make a device";
      }
      GTEST_SKIP() << "only root may make a device: the device cases are skipped";
    }
    ScopedTempDir dir;
    fs::path folder = PrepareExample(dir);
    ASSERT_EQ(0, RunTalvern(folder).exitCode);
    const fs::path node = folder / c.name;
    const fs::path other =
        folder / (c.name == std::string("TALVERN.SUM") ? "TALVERN.DBF" : "TALVERN.SUM");
    fs::remove(node);
    ASSERT_EQ(0, ::mknod(node.c_str(), c.kind | 0666, c.kind == S_IFCHR ? device : 0))
        << std::strerror(errno);
    const std::string kept = ReadFile(other);
    const std::set<std::string> names = NamesUnder(folder);

    ShellResult run = RunTalvern(folder);
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ("talvern: " + std::string(c.message) + "; nothing was replaced\n", run.err);
    struct stat facts {};
    ASSERT_EQ(0, ::lstat(node.c_str(), &facts));
    EXPECT_EQ(c.kind, facts.st_mode & S_IFMT);
    if (c.kind == S_IFCHR) {
      EXPECT_EQ(device, facts.st_rdev);
    }
    EXPECT_EQ(kept, ReadFile(other));
    EXPECT_EQ(names, NamesUnder(folder));
  }
}

// A search folder that does not exist (a typo) lets the run go on, as its
// entries may truly be gone, but says so after the screen, once per folder.
TEST(EndToEnd, MissingSearchFoldersAreNamedAfterTheRun) {
  ScopedTempDir dir;
  fs::path folder = PrepareExample(dir);
  Replace(folder / "TALVERN.DEF", "2  directories", "4  directories");
  Replace(folder / "TALVERN.DEF", "FILES\\", "FILSE\\\r\nARCHIVE\\\r\nFILSE\\\r\nNOWHERE\\");
  ShellResult run = RunTalvern(folder);
  EXPECT_EQ(0, run.exitCode);
  EXPECT_EQ(
      "talvern: warning: search folder FILSE\\ (TALVERN.DEF line 20) does not exist; its entries "
      "were counted as removed\n"
      "talvern: warning: search folder NOWHERE\\ (TALVERN.DEF line 23) does not exist; its "
      "entries were counted as removed\n",
      run.err);
  std::string summary = ReadFile(folder / "TALVERN.SUM");
  // The files of the example's first folder are all removed.
  EXPECT_NE(std::string::npos, summary.find("    8 file(s) removed from the data base."))
      << summary;
}

}  // namespace
}  // namespace talvern
