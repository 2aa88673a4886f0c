/*
 * Calls WriteCatalog in the test's own process on dBASE III files built byte by byte in a
 * temporary folder, and checks the catalog it writes or the error it returns. A test takes a list
 * of columns, turns values into fixed-width records with Record, and has Database put a matching
 * header before them; the file goes beside TALVERN.DEF, and the result is compared with the
 * expected line or message. kGood and kGoodLine are the base pair, a valid record and the line it
 * must give, and cases depart from them through With, altered columns or damaged bytes.
 */
#include "writeback/write_catalog.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <vector>

#include "files/file_system.h"
#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

// These tests write files only.
constexpr int kNoStandardOutput = -1;

// One field of the database under test. Record and Database both read the widths, so a test that
// alters a column must do so before it calls either, and pass the same list to both; otherwise the
// header describes records of another shape.
struct Column {
  std::string name;
  // The dBASE type letter, such as C, N, D or L, written as it is into the field's descriptor.
  char type;
  int width;
};

// The fields in the order of kStandardFields. Cases that damage a descriptor count on that order:
// NAME is field 0, DATE 2, DESCRIPT 3 and OFFLINE 10, of eleven in all.
std::vector<Column> StandardColumns() {
  std::vector<Column> columns;
  for (const FieldRow& row : kStandardFields) {
    columns.push_back({row.name, row.type[0], row.width});
  }
  return columns;
}

using Values = std::map<std::string, std::string>;

// A record of `columns`: the deletion flag, then each value padded with
// spaces to its field's width.
std::string Record(const std::vector<Column>& columns, const Values& values, char flag = ' ') {
  // The flag is one byte before the first field: a space for a live record, "*" for a deleted one.
  std::string record(1, flag);
  for (const Column& column : columns) {
    // A field without a value is filled with spaces. A value whose name matches no column is left
    // out silently, which lets a case drop the SIZE column and still pass the whole of kGood.
    auto found = values.find(column.name);
    record += Padded(found == values.end() ? "" : found->second, column.width);
  }
  return record;
}

// A dBASE III file of `columns` and `records`, counted in its header,
// ending with the end mark.
std::string Database(const std::vector<Column>& columns, const std::vector<std::string>& records,
                     unsigned char language = 0x01) {
  // Starts at 1 for the deletion flag, which the record length in a dBASE header includes.
  int recordLength = 1;
  for (const Column& column : columns) {
    recordLength += column.width;
  }
  // 32 fixed bytes, 32 for each field and 1 for the carriage return that ends the descriptors.
  // Eleven fields give 32 + 352 + 1 = 385, so the first record's deletion flag is at offset 385,
  // where the "deletion flag" case puts its X.
  int headerLength = 32 + 32 * static_cast<int>(columns.size()) + 1;
  std::string bytes(32, '\0');
  // Version byte 0x03, a dBASE III file without a memo file. The three bytes after it are the date
  // of the last update as year, month and day: 10 March 1991.
  bytes[0] = 3;
  bytes[1] = 91;
  bytes[2] = 3;
  bytes[3] = 10;
  // The record count takes four bytes, low byte first. Just the lowest is set here, so a test may
  // pass at most 255 records.
  bytes[4] = static_cast<char>(records.size());
  // Both lengths are stored low byte first. A header of 385 bytes (0x181) becomes 0x81 in byte 8
  // and 0x01 in byte 9.
  bytes[8] = static_cast<char>(headerLength & 0xFF);
  bytes[9] = static_cast<char>(headerLength >> 8);
  bytes[10] = static_cast<char>(recordLength & 0xFF);
  bytes[11] = static_cast<char>(recordLength >> 8);
  // The language byte, which names the code page of the text. The default 0x01 stands for code
  // page 437, the catalog's own, so text is copied unless a test asks for something else.
  bytes[29] = static_cast<char>(language);
  for (const Column& column : columns) {
    std::string descriptor(32, '\0');
    // Overwrites as many zero bytes as the name is long, so the descriptor stays 32 bytes and the
    // name ends with a zero. The name has room for 10 characters before the type letter at offset
    // 11.
    descriptor.replace(0, column.name.size(), column.name);
    descriptor[11] = column.type;
    // The width is a single byte. The count of decimals that follows it stays 0, even for the case
    // whose size is written as 1234.00.
    descriptor[16] = static_cast<char>(column.width);
    bytes += descriptor;
  }
  bytes += '\r';
  for (const std::string& record : records) {
    bytes += record;
  }
  return bytes + '\x1A';
}

// The values stand as a dBASE writer stores them: the size right-aligned in its nine bytes, the
// date as YYYYMMDD. The EXT fields are absent and so blank, which makes the record give a main
// line and no continuation lines.
const Values kGood = {{"NAME", "A.TXT"},    {"SIZE", "     1234"}, {"DATE", "19910310"},
                      {"DESCRIPT", "Text"}, {"CODE", "DOC"},       {"OFFLINE", " "}};
// The line has 79 columns: name 1 to 12, size ending in column 22, date 24 to 31, offline mark 33,
// description 34 to 76, code 77 to 79. The offsets 12 and 33 that the tests pass to substr come
// from this layout, counted from 0.
const std::string kGoodLine =
    "A.TXT             1234 03-10-91  Text                                       DOC";

// Takes the values by copy, so kGood itself stays as it is for the next case. A change replaces
// the value of its field or adds a field that kGood leaves out, such as EXT2.
Values With(Values values, const Values& changes) {
  for (const auto& [name, value] : changes) {
    values[name] = value;
  }
  return values;
}

// A folder holding the example's TALVERN.DEF.
class WriteCatalogTest : public ::testing::Test {
 protected:
  // Puts the definition in the folder but no database: a test writes the database it needs.
  WriteCatalogTest() : files_(dir_.path()) {
    WriteFile(dir_.path() / "TALVERN.DEF",
              ReadFile(fs::path(TALVERN_SOURCE_DIR) / "examples" / "TALVERN.DEF"));
  }

  // Must stay above files_: members are initialised in the order they are declared, and files_ is
  // built from this folder's path.
  ScopedTempDir dir_;
  FileSystem files_;
};

// The records in the file are A.TXT, the deleted GONE.TXT and B.TXT. The catalog must start with
// B.TXT and end with A.TXT, and the deleted one shows in the count alone.
TEST_F(WriteCatalogTest, WritesTheLastRecordFirstAndSkipsDeletedOnes) {
  std::vector<Column> columns = StandardColumns();
  std::string bytes = Database(
      columns, {Record(columns, kGood), Record(columns, With(kGood, {{"NAME", "GONE.TXT"}}), '*'),
                Record(columns, With(kGood, {{"NAME", "B.TXT"}, {"EXT2", "| two"}}))});
  WriteFile(dir_.path() / "TALVERN.DBF", bytes);

  Result<WrittenCatalog> result = WriteCatalog(files_, "NEW.QEL", kNoStandardOutput);
  ASSERT_TRUE(result.ok()) << result.error().text;
  EXPECT_EQ("Wrote 2 entries and 2 continuation lines to NEW.QEL; skipped 1 deleted record",
            result->line);
  // The lines above B.TXT's main line are its extended lines in reverse. EXT2 is indented by the
  // two blanks that mark a continuation line, and the empty EXT1 still takes a blank line, or the
  // text would move to the first extended line. EXT3 to EXT5 are empty and give none, hence 2
  // continuation lines.
  EXPECT_EQ(
      CrLf({Padded("  | two", 79), std::string(79, ' '), "B" + kGoodLine.substr(1), kGoodLine}),
      ReadFile(dir_.path() / "NEW.QEL"));
  // Exactly these three names: no temporary file or backup stays behind after a successful write.
  EXPECT_EQ((std::vector<std::string>{"NEW.QEL", "TALVERN.DBF", "TALVERN.DEF"}),
            Listing(dir_.path()));
}

// The database is good and the target could be replaced, so the stop is the one reason for the
// call to fail.
TEST_F(WriteCatalogTest, AStopSignalWritesNothing) {
  std::vector<Column> columns = StandardColumns();
  WriteFile(dir_.path() / "TALVERN.DBF", Database(columns, {Record(columns, kGood)}));
  WriteFile(dir_.path() / "NEW.QEL", "earlier");
  const std::vector<std::string> before = Listing(dir_.path());
  for (int signal : {SIGINT, SIGTERM}) {
    // The stop is already set when the call begins. No signal is raised, so the test depends on no
    // timing and its own process is not interrupted.
    StopSignal stop{signal};
    Result<WrittenCatalog> result =
        WriteCatalog(files_, "NEW.QEL", kNoStandardOutput, StopFlag(&stop));
    ASSERT_FALSE(result.ok());
    // A stop has an error kind of its own and carries the signal's number, from which a caller can
    // tell an interrupt from a termination.
    EXPECT_EQ(ErrorKind::kStopped, result.error().kind);
    EXPECT_EQ(signal, result.error().signal);
    EXPECT_EQ(
        std::string(signal == SIGINT ? "Interrupted" : "Terminated") + "; nothing was written",
        result.error().text);
    // The list of names would be the same had the file been replaced, so its content is checked as
    // well. The second signal also relies on the file having survived the first.
    EXPECT_EQ("earlier", ReadFile(dir_.path() / "NEW.QEL"));
    EXPECT_EQ(before, Listing(dir_.path()));
  }
}

// The file is a header and the end mark. The blank line counts as a continuation line because its
// first two columns are blank, so the message says 0 entries and 1 continuation line.
TEST_F(WriteCatalogTest, AnEmptyDatabaseGivesOneBlankLine) {
  WriteFile(dir_.path() / "TALVERN.DBF", Database(StandardColumns(), {}));
  Result<WrittenCatalog> result = WriteCatalog(files_, "NEW.QEL", kNoStandardOutput);
  ASSERT_TRUE(result.ok()) << result.error().text;
  EXPECT_EQ("Wrote 0 entries and 1 continuation line to NEW.QEL; skipped 0 deleted records",
            result->line);
  EXPECT_EQ(CrLf({std::string(79, ' ')}), ReadFile(dir_.path() / "NEW.QEL"));
}

// A folder holds the target's name, while the definition and the database are good. The error must
// be of kind kOutput, apart from the kInput that the refusal test below expects for faults in what
// the run was given.
TEST_F(WriteCatalogTest, ATargetThatCannotBeWrittenIsAnOutputError) {
  std::vector<Column> columns = StandardColumns();
  WriteFile(dir_.path() / "TALVERN.DBF", Database(columns, {Record(columns, kGood)}));
  fs::create_directory(dir_.path() / "NEW.QEL");
  const std::vector<std::string> before = Listing(dir_.path());
  Result<WrittenCatalog> result = WriteCatalog(files_, "NEW.QEL", kNoStandardOutput);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(ErrorKind::kOutput, result.error().kind);
  EXPECT_EQ("Cannot write NEW.QEL: Is a directory", result.error().text);
  // The folder still has its old names, so the failed attempt left no temporary file.
  EXPECT_EQ(before, Listing(dir_.path()));
}

// Each text goes from the code page the language byte names to the same characters in code page
// 437. The degree sign, for instance, is 0xB0 in 1252 and 0xF8 in 437, while u umlaut is 0x81 in
// both 850 and 437 and so looks unchanged.
TEST_F(WriteCatalogTest, TurnsTextOfTheHeadersCodePageIntoCodePage437) {
  struct Case {
    unsigned char language;
    const char* text;
    const char* cp437;
  } cases[] = {
      {0x00, "\x81\xE1\x0F", "\x81\xE1\x0F"},  // no code page given: copied
      {0x01, "\x81\xE1\xFE", "\x81\xE1\xFE"},  // 437: copied
      {0x02, "\x81\xE1\x9C", "\x81\xE1\x9C"},  // 850: u umlaut, sharp s, pound
      {0x03, "\xE9\xFC\xB0", "\x82\x81\xF8"},  // 1252: e acute, u umlaut, degree
      {0x57, "\xE9\xFC\xB0", "\x82\x81\xF8"},  // 1252 as GDAL marks it
      {0x64, "\x82\x84\xE1", "\x82\x84\xE1"},  // 852: e acute, a umlaut, sharp s
      {0x65, "\xF8\xB0\xDB", "\xF8\xB0\xDB"},  // 866: degree, light shade, block
      {0xC9, "\xB0\xAB", "\xF8\xAE"},          // 1251: degree, left guillemet
  };
  std::vector<Column> columns = StandardColumns();
  for (const Case& c : cases) {
    // Each pass overwrites the database and then the catalog of the pass before it, in the same
    // folder.
    WriteFile(
        dir_.path() / "TALVERN.DBF",
        Database(columns, {Record(columns, With(kGood, {{"DESCRIPT", c.text}}))}, c.language));
    Result<WrittenCatalog> result = WriteCatalog(files_, "NEW.QEL", kNoStandardOutput);
    ASSERT_TRUE(result.ok()) << result.error().text;
    std::string line = ReadFile(dir_.path() / "NEW.QEL");
    // The description is 43 columns from offset 33, padded after the conversion. The language byte
    // is cast to a number because an unsigned char would print as a character.
    EXPECT_EQ(Padded(c.cp437, 43), line.substr(33, 43)) << static_cast<int>(c.language);
  }
}

// The same value may arrive in a field of another type or width, and the main line must not show
// it: a left-aligned "1234" in C(12) and "1234.00" in N(12) both give the right-aligned 1234. A
// date of zeros or blanks gives eight blank columns.
TEST_F(WriteCatalogTest, TakesTheTypesOtherWritersGiveTheseFields) {
  struct Case {
    const char* what;
    std::map<std::string, std::pair<char, int>> types;  // field: type, width
    Values changes;
    const char* columns13To33;  // of the main line
  } cases[] = {
      {"offline C(1)", {{"OFFLINE", {'C', 1}}}, {{"OFFLINE", "T"}}, "      1234 03-10-91 *"},
      {"offline C(5)", {{"OFFLINE", {'C', 5}}}, {{"OFFLINE", "y"}}, "      1234 03-10-91 *"},
      {"offline N(1)", {{"OFFLINE", {'N', 1}}}, {{"OFFLINE", "1"}}, "      1234 03-10-91 *"},
      {"offline N(1) 0", {{"OFFLINE", {'N', 1}}}, {{"OFFLINE", "0"}}, "      1234 03-10-91  "},
      {"date C(8)", {{"DATE", {'C', 8}}}, {}, "      1234 03-10-91  "},
      {"date N(8)", {{"DATE", {'N', 8}}}, {}, "      1234 03-10-91  "},
      {"empty date", {}, {{"DATE", "00000000"}}, "      1234           "},
      {"empty date N(8)", {{"DATE", {'N', 8}}}, {{"DATE", ""}}, "      1234           "},
      {"size C(12)", {{"SIZE", {'C', 12}}}, {{"SIZE", "1234"}}, "      1234 03-10-91  "},
      {"size N(12)", {{"SIZE", {'N', 12}}}, {{"SIZE", "     1234.00"}}, "      1234 03-10-91  "},
      {"negative size", {}, {{"SIZE", "       -5"}, {"OFFLINE", "T"}}, "        -5 03-10-91 *"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Column> columns = StandardColumns();
    // Changes the columns before the record and the header are built, so both follow the new type
    // and width. Fields the case does not name keep their standard form.
    for (Column& column : columns) {
      auto type = c.types.find(column.name);
      if (type != c.types.end()) {
        column.type = type->second.first;
        column.width = type->second.second;
      }
    }
    WriteFile(dir_.path() / "TALVERN.DBF",
              Database(columns, {Record(columns, With(kGood, c.changes))}));
    Result<WrittenCatalog> result = WriteCatalog(files_, "NEW.QEL", kNoStandardOutput);
    ASSERT_TRUE(result.ok()) << result.error().text;
    std::string line = ReadFile(dir_.path() / "NEW.QEL");
    // These 21 columns hold the size, the date and the offline mark, the part the changed fields
    // can alter.
    EXPECT_EQ(c.columns13To33, line.substr(12, 21));
    // Everything from the description on must equal the good line and end the file, so a changed
    // type neither shifts later columns nor adds a line.
    EXPECT_EQ(kGoodLine.substr(33) + "\r\n", line.substr(33));
  }
}

// The definition names TALVERN.DBF but the file is talvern.dbf, and the .cpg file varies in case
// too. The code page shows in the output: byte 0xE9 becomes 0x82 when read as 1252 and stays 0xE9
// when copied. In UTF-8 the two bytes 0xC3 0xA9 become the one byte 0x82, and the padding must
// still fill 43 columns.
TEST_F(WriteCatalogTest, FindsTheDatabaseAndItsCpgFileWhateverTheirCase) {
  struct Case {
    const char* what;
    unsigned char language;
    const char* cpgName;  // nullptr: none
    const char* cpg;
    Values changes;
    std::string line;  // what the main line becomes, from column 34
  } cases[] = {
      {"1252",
       0x00,
       "talvern.CPG",
       "1252\r\n",
       {{"DESCRIPT", "Caf\xE9"}},
       Padded("Caf\x82", 43) + "DOC"},
      {"UTF-8",
       0x00,
       "TALVERN.cpg",
       "UTF-8",
       {{"DESCRIPT", "Caf\xC3\xA9"}},
       Padded("Caf\x82", 43) + "DOC"},
      // 1258 holds back the C of DOC in case a tone mark follows.
      {"1258",
       0x00,
       "TALVERN.cpg",
       "1258",
       {{"DESCRIPT", "Cafe\xEC"}},
       Padded("Caf\x82", 43) + "DOC"},
      {"no cpg", 0x00, nullptr, "", {{"DESCRIPT", "Caf\xE9"}}, Padded("Caf\xE9", 43) + "DOC"},
      // The header's own code page goes before the .cpg file.
      {"header's",
       0x01,
       "TALVERN.cpg",
       "1252",
       {{"DESCRIPT", "Caf\xE9"}},
       Padded("Caf\xE9", 43) + "DOC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A folder of its own for each case. In a shared one the .cpg file of an earlier case would
    // remain, and talvern.CPG beside TALVERN.cpg is refused as ambiguous.
    ScopedTempDir dir;
    WriteFile(dir.path() / "TALVERN.DEF", ReadFile(dir_.path() / "TALVERN.DEF"));
    std::vector<Column> columns = StandardColumns();
    WriteFile(dir.path() / "talvern.dbf",
              Database(columns, {Record(columns, With(kGood, c.changes))}, c.language));
    if (c.cpgName != nullptr) {
      WriteFile(dir.path() / c.cpgName, c.cpg);
    }
    // The fixture's files_ is bound to the fixture's folder, so the call gets a FileSystem made
    // for this one.
    Result<WrittenCatalog> result =
        WriteCatalog(FileSystem(dir.path()), "NEW.QEL", kNoStandardOutput);
    ASSERT_TRUE(result.ok()) << result.error().text;
    EXPECT_EQ(c.line + "\r\n", ReadFile(dir.path() / "NEW.QEL").substr(33));
  }
}

// Each case starts from the good record, definition and target and brings in one fault, so the
// message can come from that fault alone. The whole text is compared, as it must name the file,
// and the record and field where there is one. Limits are tested just past their edge: 13
// characters for a 12-column name, 44 for a 43-column description, 100000000 for an eight-digit
// size.
TEST_F(WriteCatalogTest, RefusesWhatTheCatalogCannotHoldNamingIt) {
  struct Case {
    const char* what;
    Values changes;                            // applied to the good record
    // A value longer than its standard field needs the field widened as well. Width 0 leaves the
    // field out of the database altogether.
    std::map<std::string, int> widths;         // fields made wider or narrower
    // Works on the finished file, by offset: 29 is the language byte, and 32 + 32 * i + 11 is the
    // type letter of field i. Clearing the bytes means that no database is written.
    std::function<void(std::string*)> damage;  // applied to the file's bytes
    // Targets that are files of the run are refused in other spellings too, such as
    // "./TALVERN.DBF" or "talvern.dbf.bak", and TALVERN.SUM even though it is not in the folder.
    std::string target = "NEW.QEL";
    // The text to find and the text to put in its place. An empty first part leaves the definition
    // as it is.
    std::pair<std::string, std::string> edit;  // of TALVERN.DEF
    std::string message;
    // Last and with a default, so that rows without further files can end at the message.
    Values files = {};  // more files beside the database: name, content
  } cases[] = {
      // Values that do not fit their columns, or would read back otherwise.
      {"long name",
       {{"NAME", "ABCDEFGH.IJKL"}},
       {{"NAME", 13}},
       {},
       "NEW.QEL",
       {},
       "TALVERN.DBF record 1, field NAME: 13 characters, more than the 12 columns of a name"},
      {"blank name",
       {{"NAME", ""}},
       {},
       {},
       "NEW.QEL",
       {},
       "TALVERN.DBF record 1, field NAME: blank in its first two columns, so the run would read "
       "the line as a continuation line"},
      {"name after two blanks",
       {{"NAME", "  A.TXT"}},
       {},
       {},
       "NEW.QEL",
       {},
       "TALVERN.DBF record 1, field NAME: blank in its first two columns, so the run would read "
       "the line as a continuation line"},
      {"star in an offline name",
       {{"NAME", "A*.TXT"}, {"OFFLINE", "T"}},
       {},
       {},
       "NEW.QEL",
       {},
       "TALVERN.DBF record 1, field NAME: holds a \"*\", which would hide the offline mark from "
       "the run"},
      {"size below the least",
       {{"SIZE", "-12345678"}},
       {},
       {},
       "NEW.QEL",
       {},
       "TALVERN.DBF record 1, field SIZE: \"-12345678\" is below -9,999,999, the least a size's "
       "8 columns hold"},
      {"fraction",
       {{"SIZE", "     12.5"}},
       {},
       {},
       "NEW.QEL",
       {},
       "TALVERN.DBF record 1, field SIZE: \"12.5\" is not a whole number"},
      {"size over eight digits",
       {{"SIZE", "100000000"}},
       {},
       {},
       "NEW.QEL",
       {},
       "TALVERN.DBF record 1, field SIZE: \"100000000\" is over 99,999,999, the most a size's 8 "
       "columns hold"},
      {"size no number",
       {{"SIZE", "      12a"}},
       {},
       {},
       "NEW.QEL",
       {},
       "TALVERN.DBF record 1, field SIZE: \"12a\" is not a number"},
      {"no such day",
       {{"DATE", "19880230"}},
       {},
       {},
       "NEW.QEL",
       {},
       "TALVERN.DBF record 1, field DATE: \"19880230\" is not a date of the form YYYYMMDD"},
      {"long description",
       {{"DESCRIPT", std::string(44, 'd')}},
       {{"DESCRIPT", 44}},
       {},
       "NEW.QEL",
       {},
       "TALVERN.DBF record 1, field DESCRIPT: 44 characters, more than the 43 columns of the "
       "description"},
      {"line end",
       {{"DESCRIPT", "two\r\nlines"}},
       {},
       {},
       "NEW.QEL",
       {},
       "TALVERN.DBF record 1, field DESCRIPT: holds a line end (CR or LF)"},
      {"long code",
       {{"CODE", "ABCD"}},
       {{"CODE", 4}},
       {},
       "NEW.QEL",
       {},
       "TALVERN.DBF record 1, field CODE: 4 characters, more than the 3 columns of a code"},
      {"long extended line",
       {{"EXT1", std::string(75, 'e')}},
       {{"EXT1", 75}},
       {},
       "NEW.QEL",
       {},
       "TALVERN.DBF record 1, field EXT1: 75 characters, more than the 74 columns of a "
       "continuation line"},
      {"extended line not kept",
       {{"EXT4", "text"}},
       {},
       {},
       "NEW.QEL",
       {"5  extended", "3  extended"},
       "TALVERN.DBF record 1, field EXT4: holds text, but the definition keeps 3 extended lines "
       "per entry"},
      {"logical",
       {{"OFFLINE", "X"}},
       {},
       {},
       "NEW.QEL",
       {},
       "TALVERN.DBF record 1, field OFFLINE: \"X\" is not a logical value (T, F, Y, N, 1, 0 or "
       "?)"},
      // Targets that are files of the run.
      {"definition",
       {},
       {},
       {},
       "TALVERN.DEF",
       {},
       "Will not replace TALVERN.DEF, the definition file: write it elsewhere and move it"},
      {"catalog's backup",
       {},
       {},
       {},
       "catalog.qel.bak",
       {},
       "Will not replace CATALOG.QEL.bak, the catalog's backup: write it elsewhere and move it",
       {{"CATALOG.QEL.bak", "the earlier catalog"}}},
      {"database",
       {},
       {},
       {},
       "./TALVERN.DBF",
       {},
       "Will not replace TALVERN.DBF, the database TALVERN.DEF names: write it elsewhere and "
       "move it"},
      {"database's backup",
       {},
       {},
       {},
       "talvern.dbf.bak",
       {},
       "Will not replace TALVERN.DBF.bak, the database's backup: write it elsewhere and move it",
       {{"TALVERN.DBF.bak", "the edit"}}},
      {"summary",
       {},
       {},
       {},
       "TALVERN.SUM",
       {},
       "Will not replace TALVERN.SUM, the run's summary: write it elsewhere and move it"},
      {"no file name",
       {},
       {},
       {},
       "sub/",
       {},
       "--write-catalog needs the name of a file to write, not \"sub/\""},
      // Databases that cannot be read as the definition describes them.
      {"definition fault",
       {},
       {},
       {},
       "NEW.QEL",
       {"CMP  code given", "CMP\r\nx"},
       "Illegal function call in TALVERN.DEF line 2 (no space after the default code)"},
      {"no database",
       {},
       {},
       [](std::string* bytes) { bytes->clear(); },
       "NEW.QEL",
       {},
       "File not found: TALVERN.DBF"},
      {"version",
       {},
       {},
       [](std::string* bytes) { (*bytes)[0] = 0x30; },
       "NEW.QEL",
       {},
       "TALVERN.DBF: version byte 0x30: only dBASE III files (0x03, 0x83) are read"},
      {"records missing",
       {},
       {},
       [](std::string* bytes) {
         (*bytes)[4] = 3;
         // Drops the end mark, so the file breaks off right after its one record while the header
         // counts 3.
         bytes->pop_back();
       },
       "NEW.QEL",
       {},
       "TALVERN.DBF: the header counts 3 records but the file holds 1"},
      {"deletion flag",
       {},
       {},
       [](std::string* bytes) { (*bytes)[32 + 11 * 32 + 1] = 'X'; },
       "NEW.QEL",
       {},
       "TALVERN.DBF record 1: the deletion flag is 0x58, neither a space nor \"*\""},
      {"two databases",
       {},
       {},
       {},
       "NEW.QEL",
       {},
       "TALVERN.DBF and talvern.dbf differ only by case, and either could be the database: "
       "remove or rename one",
       {{"talvern.dbf", "another"}}},
      {"field missing", {}, {{"SIZE", 0}}, {}, "NEW.QEL", {}, "TALVERN.DBF has no field SIZE"},
      {"field of another type",
       {},
       {},
       [](std::string* bytes) { (*bytes)[32 + 11] = 'N'; },
       "NEW.QEL",
       {},
       "TALVERN.DBF: field NAME has type N, but TALVERN.DEF gives C"},
      {"date of text too wide",
       {},
       {{"DATE", 10}},
       [](std::string* bytes) { (*bytes)[32 + 2 * 32 + 11] = 'C'; },
       "NEW.QEL",
       {},
       "TALVERN.DBF: field DATE has type C, but TALVERN.DEF gives D"},
      {"offline of two digits",
       {},
       {{"OFFLINE", 2}},
       [](std::string* bytes) { (*bytes)[32 + 10 * 32 + 11] = 'N'; },
       "NEW.QEL",
       {},
       "TALVERN.DBF: field OFFLINE has type N, but TALVERN.DEF gives L"},
      {"memo field",
       {},
       {},
       [](std::string* bytes) { (*bytes)[32 + 3 * 32 + 11] = 'M'; },
       "NEW.QEL",
       {},
       "TALVERN.DBF: field DESCRIPT has type M, which is not read (C, N, D or L)"},
      {"unknown language",
       {},
       {},
       [](std::string* bytes) { (*bytes)[29] = 0x7F; },
       "NEW.QEL",
       {},
       "TALVERN.DBF: language byte 0x7F names no code page this program knows"},
      {"no character of 1252",
       {{"DESCRIPT", "a\x81"}},
       {},
       [](std::string* bytes) { (*bytes)[29] = 0x03; },
       "NEW.QEL",
       {},
       "TALVERN.DBF record 1, field DESCRIPT: byte 0x81 is no character of code page 1252"},
      {"no code page 437 form",
       {{"DESCRIPT", "\x9D"}},
       {},
       [](std::string* bytes) { (*bytes)[29] = 0x02; },
       "NEW.QEL",
       {},
       "TALVERN.DBF record 1, field DESCRIPT: the character \xC3\x98 (U+00D8) has no code page "
       "437 form"},
      // 1255 holds the last letter back; it is refused, not lost.
      {"1255 letter at a field's end",
       {{"NAME", "ABCDEFGHIJK\xE0"}},
       {},
       [](std::string* bytes) { (*bytes)[29] = 0x7D; },
       "NEW.QEL",
       {},
       "TALVERN.DBF record 1, field NAME: the character \xD7\x90 (U+05D0) has no code page 437 "
       "form"},
      {"cpg of no known code page",
       {},
       {},
       [](std::string* bytes) { (*bytes)[29] = 0x00; },
       "NEW.QEL",
       {},
       "TALVERN.cpg: \"KLINGON\" names no code page this program knows",
       {{"TALVERN.cpg", "KLINGON\r\n"}}},
      {"two cpg files",
       {},
       {},
       [](std::string* bytes) { (*bytes)[29] = 0x00; },
       "NEW.QEL",
       {},
       "TALVERN.CPG and TALVERN.cpg differ only by case, and either could be the database's code "
       "page file: remove or rename one",
       {{"TALVERN.CPG", "1252"}, {"TALVERN.cpg", "1252"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    WriteFile(dir.path() / "TALVERN.DEF", ReadFile(dir_.path() / "TALVERN.DEF"));
    if (!c.edit.first.empty()) {
      std::string definition = ReadFile(dir.path() / "TALVERN.DEF");
      // The text to find must occur in the example's definition: otherwise find gives npos, and
      // replace throws std::out_of_range.
      definition.replace(definition.find(c.edit.first), c.edit.first.size(), c.edit.second);
      WriteFile(dir.path() / "TALVERN.DEF", definition);
    }
    std::vector<Column> columns;
    // Loops over copies, so a width can be changed before the column is taken over or, at width 0,
    // dropped.
    for (Column column : StandardColumns()) {
      auto width = c.widths.find(column.name);
      if (width != c.widths.end()) {
        column.width = width->second;
      }
      if (column.width > 0) {
        columns.push_back(column);
      }
    }
    // Record and Database get the same altered columns, so the file is consistent until the damage
    // below is done.
    std::string bytes = Database(columns, {Record(columns, With(kGood, c.changes))});
    if (c.damage) {
      c.damage(&bytes);
    }
    if (!bytes.empty()) {
      WriteFile(dir.path() / "TALVERN.DBF", bytes);
    }
    // Written beside the database, not over it. The case with both TALVERN.DBF and talvern.dbf
    // needs a file system that tells names apart by case.
    for (const auto& [name, content] : c.files) {
      WriteFile(dir.path() / name, content);
    }
    // Taken after all the input is in place, so any name that differs after the call comes from
    // WriteCatalog.
    std::vector<std::string> before = Listing(dir.path());

    Result<WrittenCatalog> result =
        WriteCatalog(FileSystem(dir.path()), c.target, kNoStandardOutput);
    ASSERT_FALSE(result.ok());
    // All these refusals are faults of the input, the forbidden targets included; none may be
    // reported as a failure to write.
    EXPECT_EQ(ErrorKind::kInput, result.error().kind);
    EXPECT_EQ(c.message, result.error().text);
    EXPECT_EQ(before, Listing(dir.path())) << "a file was written";
  }
}

}  // namespace
}  // namespace talvern
