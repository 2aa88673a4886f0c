/*
 * Drives DbService through real files in a temporary directory and compares the raw bytes it
 * leaves with the dBASE III layout. A file is opened for creation, given its fields, ended with
 * EndDefinition, filled by WriteRecord and closed; most tests follow that order or break it to see
 * the status returned. The fixture shares one service and a settable date that the service reads
 * through a callback. A derived fixture lowers the process's file size limit, so that writes fail
 * part way and the closing modes can be compared. The last test maps system error numbers to
 * statuses without touching a file.
 */
#include "dbase/db_service.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "disk/file_system.h"
#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

// 32 bytes of file block, eleven descriptors of 32 bytes and the 0x0D: 32 + 352 + 1 = 385, which
// is also the offset of the first record.
constexpr size_t kStandardHeader = 385;
// One leading mark byte plus the widths of the eleven fields, which therefore add up to 446.
constexpr size_t kStandardRecord = 447;

// The cast keeps bytes above 0x7F positive where char is signed; without it 0xBF would widen to a
// negative number and spoil the sums in CountIn.
unsigned ByteAt(const std::string& bytes, size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

// The record count sits in bytes 4 to 7, lowest byte first: 70000 is 0x00011170 and is stored as
// 70 11 01 00.
std::uint32_t CountIn(const std::string& bytes) {
  return ByteAt(bytes, 4) | ByteAt(bytes, 5) << 8 | ByteAt(bytes, 6) << 16 | ByteAt(bytes, 7) << 24;
}

// A record of the standard table whose every position shows which record
// it is, so a misplaced or lost record is seen.
std::string Record(int k) {
  // The letters repeat after 26 records, so records 0 and 26 look the same; a shift by a multiple
  // of 26 would not be seen.
  std::string text(kStandardRecord, static_cast<char>('a' + k % 26));
  // The first byte of a dBASE record is its deletion mark, and a blank means the record is live.
  text[0] = ' ';
  return text;
}

class DbServiceTest : public ::testing::Test {
 protected:
  // The callback reads today_ at the time of the call, so a test can change the date between
  // opening and closing without building a new service.
  DbServiceTest() : files_(dir_.path()), db_(files_, [this] { return today_; }) {}

  fs::path PathOf(const char* fileName) const { return dir_.path() / fileName; }

  // Creates `name` with the standard table and leaves it open in the
  // ready state.
  DbHandle CreateStandard(std::string_view name = "catalog") {
    DbHandle handle = 0;
    // ASSERT macros return without a value and so cannot be used in a function that returns a
    // handle; after a failure here the helper carries on.
    EXPECT_EQ(DbStatus::kOk, db_.OpenFile(&handle, name, kDbaseThree, OpenMode::kCreate));
    EXPECT_EQ(DbStatus::kOk, DefineStandardFields(db_, handle));
    EXPECT_EQ(DbStatus::kOk, db_.EndDefinition(handle));
    return handle;
  }

  // Creates the standard file, closes it as the run does and opens it
  // again for writing.
  DbHandle CreateAndReopen(std::string_view name = "catalog") {
    DbHandle handle = CreateStandard(name);
    // Closing sets the handle to 0, and OpenFile then fills it with a new one. The reopened file
    // holds just the header and the end mark.
    EXPECT_EQ(DbStatus::kOk, db_.CloseFile(&handle, CloseMode::kKeepHeader));
    EXPECT_EQ(DbStatus::kOk, db_.OpenFile(&handle, name, kDbaseThree, OpenMode::kWrite));
    return handle;
  }

  // A fresh file with no field yet.
  DbHandle OpenEmpty() {
    DbHandle handle = 0;
    // The file name is fixed, so a second call starts FIELDS.DBF afresh. The previous handle must
    // be closed first, because the service refuses a second open file.
    EXPECT_EQ(DbStatus::kOk, db_.OpenFile(&handle, "fields", kDbaseThree, OpenMode::kCreate));
    return handle;
  }

  // `from` must equal the number of records already in the file, since record k has to come back
  // as number k + 1: with two records present, from = 2 expects 3. A failed ASSERT leaves only
  // this helper, not the calling test.
  void WriteRecords(DbHandle handle, int from, int count) {
    for (int k = from; k < from + count; ++k) {
      double number = 0;
      ASSERT_EQ(DbStatus::kOk, db_.WriteRecord(handle, &number, Record(k)));
      EXPECT_EQ(k + 1, number);
    }
  }

  // Members are built in this order and destroyed in reverse: files_ needs the directory's path,
  // and db_ needs files_ and a callback that reads today_, so db_ has to stay last.
  ScopedTempDir dir_;
  FileSystem files_;
  CalendarDate today_{2026, 12, 22};
  DbService db_;
};

TEST_F(DbServiceTest, EmptyStandardFileHasExactHeader) {
  DbHandle handle = CreateStandard();
  ASSERT_EQ(DbStatus::kOk, db_.CloseFile(&handle, CloseMode::kKeepHeader));
  EXPECT_EQ(0, handle);

  // Built from the format itself: 32-byte block, eleven descriptors, 0x0D,
  // then the end mark of a file without records.
  std::string expected(386, '\0');
  expected[0] = 3;
  // The year is stored as an offset from 1900: 2026 - 1900 = 126.
  expected[1] = 126;  // 2026
  expected[2] = 12;
  expected[3] = 22;
  // Two 16-bit numbers, low byte first: header length 385 is 0x0181 and record length 447 is
  // 0x01BF.
  expected.replace(8, 4, "\x81\x01\xBF\x01");  // 385, 447
  expected[29] = 1;                            // code page 437
  size_t at = 32;
  // Each descriptor has its name at offset 0, its type letter at 11 and its width at 16. The bytes
  // between stay zero from the initial fill, which also pads short names. Replacing exactly as
  // many bytes as the name has keeps the string's length.
  for (const FieldRow& row : kStandardFields) {
    expected.replace(at, std::string(row.name).size(), row.name);
    expected[at + 11] = row.type[0];
    expected[at + 16] = static_cast<char>(row.width);
    at += 32;
  }
  expected[384] = 0x0D;
  expected[385] = 0x1A;
  EXPECT_EQ(expected, ReadFile(PathOf("CATALOG.DBF")));
}

TEST_F(DbServiceTest, ClosingUpdatesCountAndDateAndEndsWithMark) {
  for (CloseMode mode : {CloseMode::kNormal, CloseMode::kAfterFailure}) {
    // Creates the file anew, so the second mode does not start with the records of the first.
    DbHandle handle = CreateAndReopen();
    for (int k = 0; k < 3; ++k) {
      DbFileInfo info;
      ASSERT_EQ(DbStatus::kOk, db_.FileInfo(handle, &info));
      // The count includes records accepted since the file was opened, although the header on disk
      // is only brought up to date on closing.
      EXPECT_EQ(k, info.recordCount);
      EXPECT_EQ(447, info.recordLength);
      EXPECT_EQ(11, info.fieldCount);
      WriteRecords(handle, k, 1);
    }
    // Moved after the records are written, so the date found in the header must come from the
    // close.
    today_ = CalendarDate{2027, 1, 5};
    ASSERT_EQ(DbStatus::kOk, db_.CloseFile(&handle, mode)) << static_cast<int>(mode);
    EXPECT_EQ(0, handle);

    const std::string bytes = ReadFile(PathOf("CATALOG.DBF"));
    ASSERT_EQ(kStandardHeader + 3 * kStandardRecord + 1, bytes.size()) << static_cast<int>(mode);
    EXPECT_EQ(3u, CountIn(bytes)) << static_cast<int>(mode);
    // 0x7F is 127, the offset of 2027, followed by month 1 and day 5.
    EXPECT_EQ("\x7F\x01\x05", bytes.substr(1, 3)) << static_cast<int>(mode);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(Record(k), bytes.substr(kStandardHeader + k * kStandardRecord, kStandardRecord));
    }
    EXPECT_EQ('\x1A', bytes.back()) << static_cast<int>(mode);
    // Without this the second round would create its file under the 2027 date, and the header
    // check could no longer tell creation from closing.
    today_ = CalendarDate{2026, 12, 22};
  }
}

TEST_F(DbServiceTest, ReopenAppendsAfterLastRecordAndCutsWhatFollows) {
  DbHandle handle = CreateAndReopen();
  WriteRecords(handle, 0, 2);
  ASSERT_EQ(DbStatus::kOk, db_.CloseFile(&handle, CloseMode::kNormal));
  // Bytes left behind the end mark by some other writer.
  WriteFile(PathOf("CATALOG.DBF"), ReadFile(PathOf("CATALOG.DBF")) + std::string(600, 'z'));

  ASSERT_EQ(DbStatus::kOk, db_.OpenFile(&handle, "catalog", kDbaseThree, OpenMode::kWrite));
  DbFileInfo info;
  ASSERT_EQ(DbStatus::kOk, db_.FileInfo(handle, &info));
  EXPECT_EQ(2, info.recordCount);
  EXPECT_EQ(2026, info.lastUpdate.year);
  EXPECT_EQ(12, info.lastUpdate.month);
  EXPECT_EQ(22, info.lastUpdate.day);
  WriteRecords(handle, 2, 1);
  ASSERT_EQ(DbStatus::kOk, db_.CloseFile(&handle, CloseMode::kNormal));

  // The file was 385 + 2 * 447 + 1 + 600 = 1880 bytes long and must now be 385 + 3 * 447 + 1 =
  // 1727, so the old end mark and the tail have to be cut, not just overwritten.
  const std::string bytes = ReadFile(PathOf("CATALOG.DBF"));
  ASSERT_EQ(kStandardHeader + 3 * kStandardRecord + 1, bytes.size());
  EXPECT_EQ(3u, CountIn(bytes));
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(Record(k), bytes.substr(kStandardHeader + k * kStandardRecord, kStandardRecord));
  }
  EXPECT_EQ('\x1A', bytes.back());
}

TEST_F(DbServiceTest, CloseWithoutRecordsLeavesFileAlone) {
  DbHandle handle = CreateAndReopen();
  ASSERT_EQ(DbStatus::kOk, db_.CloseFile(&handle, CloseMode::kNormal));
  const std::string before = ReadFile(PathOf("CATALOG.DBF"));
  // A later date makes a needless rewrite of the header visible, as its date bytes would differ
  // from those in `before`.
  today_ = CalendarDate{2030, 6, 1};
  for (CloseMode mode : {CloseMode::kNormal, CloseMode::kAfterFailure, CloseMode::kKeepHeader}) {
    ASSERT_EQ(DbStatus::kOk, db_.OpenFile(&handle, "catalog", kDbaseThree, OpenMode::kWrite));
    ASSERT_EQ(DbStatus::kOk, db_.CloseFile(&handle, mode));
    EXPECT_EQ(before, ReadFile(PathOf("CATALOG.DBF"))) << static_cast<int>(mode);
  }
}

TEST_F(DbServiceTest, RecordCountHasNoSixteenBitLimit) {
  DbHandle handle = OpenEmpty();
  ASSERT_EQ(DbStatus::kOk, db_.DefineField(handle, 1, "F", "C", 1, 0));
  ASSERT_EQ(DbStatus::kOk, db_.EndDefinition(handle));
  // More than 65535, the most that a 16-bit counter holds.
  constexpr int kCount = 70000;
  double number = 0;
  for (int k = 0; k < kCount; ++k) {
    const char record[2] = {' ', static_cast<char>('0' + k % 10)};
    // WriteRecord puts the new record's number here, and a number other than 0 is refused on the
    // next call, so it has to be cleared each time.
    number = 0;
    ASSERT_EQ(DbStatus::kOk, db_.WriteRecord(handle, &number, std::string_view(record, 2)));
  }
  EXPECT_EQ(kCount, number);
  ASSERT_EQ(DbStatus::kOk, db_.CloseFile(&handle, CloseMode::kNormal));

  const std::string bytes = ReadFile(PathOf("FIELDS.DBF"));
  // A one-field header is 32 + 32 + 1 = 65 bytes and a record is 2, which gives 65 + 140000 + 1 =
  // 140066 bytes.
  ASSERT_EQ(65u + 2 * kCount + 1, bytes.size());
  EXPECT_EQ(static_cast<std::uint32_t>(kCount), CountIn(bytes));
  // Records that crossed the write buffer's edges are whole and in order.
  for (int k = 0; k < kCount; ++k) {
    ASSERT_EQ(static_cast<char>('0' + k % 10), bytes[65 + 2 * k + 1]) << k;
  }
}

TEST_F(DbServiceTest, FieldDefinitionStatuses) {
  struct Case {
    const char* name;
    const char* type;
    int width;
    int decimals;
    DbStatus expected;
  };
  // Names are judged after blanks are removed: ten characters pass and eleven do not, and a digit
  // may not come first. Limits are tried from both sides where they matter, such as C at 254 and
  // 255 or D at 7 and 8. An unknown type counts as a bad length, while M has a status of its own.
  const Case kCases[] = {
      {"NAME", "C", 12, 0, DbStatus::kOk},
      {" na me ", "c", 1, 0, DbStatus::kOk},
      {"A_1234567B", "N", 19, 0, DbStatus::kOk},
      {"_X", "N", 9, 2, DbStatus::kOk},
      {"", "C", 1, 0, DbStatus::kBadFieldName},
      {"   ", "C", 1, 0, DbStatus::kBadFieldName},
      {"1ST", "C", 1, 0, DbStatus::kBadFieldName},
      {"ABCDEFGHIJK", "C", 1, 0, DbStatus::kBadFieldName},
      {"A-B", "C", 1, 0, DbStatus::kBadFieldName},
      {"X", "X", 1, 0, DbStatus::kBadFieldLength},
      {"X", "", 1, 0, DbStatus::kBadFieldLength},
      {"X", "CN", 1, 0, DbStatus::kBadFieldLength},
      {"X", "M", 10, 0, DbStatus::kBadFileType},
      {"X", "C", 0, 0, DbStatus::kBadFieldLength},
      {"X", "C", 254, 0, DbStatus::kOk},
      {"X", "C", 255, 0, DbStatus::kBadFieldLength},
      {"X", "N", 20, 0, DbStatus::kBadFieldLength},
      {"X", "L", 2, 0, DbStatus::kBadFieldLength},
      {"X", "D", 7, 0, DbStatus::kBadFieldLength},
      {"X", "D", 8, 0, DbStatus::kOk},
      {"X", "N", 9, 8, DbStatus::kTooManyDecimals},
      {"X", "N", 19, 16, DbStatus::kTooManyDecimals},
      {"X", "N", 9, -1, DbStatus::kTooManyDecimals},
      {"X", "C", 10, 1, DbStatus::kTooManyDecimals},
  };
  for (const Case& c : kCases) {
    // A new file for each row keeps an accepted field from upsetting the next row, which defines
    // field number 1 again.
    DbHandle handle = OpenEmpty();
    EXPECT_EQ(c.expected, db_.DefineField(handle, 1, c.name, c.type, c.width, c.decimals))
        << "'" << c.name << "' '" << c.type << "' " << c.width << "," << c.decimals;
    // Frees the service's one open file for the next row, even though the definition was never
    // ended.
    EXPECT_EQ(DbStatus::kOk, db_.CloseFile(&handle, CloseMode::kAfterFailure));
  }
}

TEST_F(DbServiceTest, StoredNameIsUpperCasedWithoutSpaces) {
  DbHandle handle = OpenEmpty();
  ASSERT_EQ(DbStatus::kOk, db_.DefineField(handle, 1, " de scr ", "c", 5, 0));
  // Names are compared in their stored form, so \" de scr \" has already taken DESCR.
  EXPECT_EQ(DbStatus::kFieldNameUsed, db_.DefineField(handle, 2, "DESCR", "C", 5, 0));
  ASSERT_EQ(DbStatus::kOk, db_.EndDefinition(handle));
  ASSERT_EQ(DbStatus::kOk, db_.CloseFile(&handle, CloseMode::kNormal));
  const std::string bytes = ReadFile(PathOf("FIELDS.DBF"));
  ASSERT_EQ(66u, bytes.size());
  // The explicit length of 12 is needed because the literal contains null bytes: five letters, six
  // nulls up to offset 11, then the type, stored as a capital.
  EXPECT_EQ(std::string("DESCR\0\0\0\0\0\0C", 12), bytes.substr(32, 12));
}

TEST_F(DbServiceTest, TableLimits) {
  DbHandle handle = OpenEmpty();
  EXPECT_EQ(DbStatus::kNoFields, db_.EndDefinition(handle));
  // Fields must be numbered in sequence from 1. A refused number leaves the definition usable, as
  // the loop below starts with field 1 on the same handle.
  EXPECT_EQ(DbStatus::kBadFieldNumber, db_.DefineField(handle, 2, "A", "C", 1, 0));
  EXPECT_EQ(DbStatus::kBadFieldNumber, db_.DefineField(handle, 0, "A", "C", 1, 0));
  for (int n = 1; n <= 128; ++n) {
    ASSERT_EQ(DbStatus::kOk,
              db_.DefineField(handle, n, std::string("F").append(std::to_string(n)), "C", 1, 0));
  }
  EXPECT_EQ(DbStatus::kTooManyFields, db_.DefineField(handle, 129, "F129", "C", 1, 0));
  ASSERT_EQ(DbStatus::kOk, db_.CloseFile(&handle, CloseMode::kAfterFailure));

  handle = OpenEmpty();
  int n = 1;
  for (; n <= 15; ++n) {  // 1 + 15 * 254 = 3811
    ASSERT_EQ(DbStatus::kOk,
              db_.DefineField(handle, n, std::string("F").append(std::to_string(n)), "C", 254, 0));
  }
  // 3811 + 189 = 4000 is the longest record accepted, so one more byte in the next field is
  // refused. The leading mark byte counts towards the length.
  EXPECT_EQ(DbStatus::kOk, db_.DefineField(handle, n++, "G", "C", 189, 0));  // 4000
  EXPECT_EQ(DbStatus::kRecordTooLong, db_.DefineField(handle, n, "H", "C", 1, 0));
  ASSERT_EQ(DbStatus::kOk, db_.CloseFile(&handle, CloseMode::kAfterFailure));
}

TEST_F(DbServiceTest, ModeKindHandleAndStateStatuses) {
  // A value other than 0, to show that a refused open clears the handle.
  DbHandle handle = 7;
  EXPECT_EQ(DbStatus::kBadFileType, db_.OpenFile(&handle, "x", 4, OpenMode::kCreate));
  EXPECT_EQ(0, handle);
  EXPECT_EQ(DbStatus::kBadMode, db_.OpenFile(&handle, "x", kDbaseThree, static_cast<OpenMode>(3)));
  EXPECT_EQ(DbStatus::kBadFileName, db_.OpenFile(&handle, "   ", kDbaseThree, OpenMode::kCreate));
  EXPECT_EQ(DbStatus::kBadFileName, db_.OpenFile(&handle, "sub/", kDbaseThree, OpenMode::kCreate));

  handle = OpenEmpty();
  DbHandle other = 0;
  EXPECT_EQ(DbStatus::kTooManyOpenFiles,
            db_.OpenFile(&other, "other", kDbaseThree, OpenMode::kCreate));
  double number = 0;
  // Records are refused until EndDefinition has been called; after it, fields are refused instead.
  EXPECT_EQ(DbStatus::kBadState, db_.WriteRecord(handle, &number, " "));
  ASSERT_EQ(DbStatus::kOk, db_.DefineField(handle, 1, "A", "C", 2, 0));
  ASSERT_EQ(DbStatus::kOk, db_.EndDefinition(handle));
  EXPECT_EQ(DbStatus::kBadState, db_.EndDefinition(handle));
  EXPECT_EQ(DbStatus::kBadState, db_.DefineField(handle, 2, "B", "C", 2, 0));
  // The record is 3 bytes long, the mark plus a field of 2, so both 2 and 4 are refused; it is
  // neither padded nor cut.
  EXPECT_EQ(DbStatus::kBadRecordLength, db_.WriteRecord(handle, &number, "  "));
  EXPECT_EQ(DbStatus::kBadRecordLength, db_.WriteRecord(handle, &number, "    "));
  // Only 0, meaning append, is accepted; existing records cannot be addressed by number.
  number = 1;
  EXPECT_EQ(DbStatus::kBadRecordNumber, db_.WriteRecord(handle, &number, "   "));
  number = -1;
  EXPECT_EQ(DbStatus::kBadRecordNumber, db_.WriteRecord(handle, &number, "   "));
  // A close refused for its mode leaves the file open and the handle valid, so it can be closed
  // properly below.
  EXPECT_EQ(DbStatus::kBadMode, db_.CloseFile(&handle, static_cast<CloseMode>(3)));
  EXPECT_NE(0, handle);
  EXPECT_EQ(DbStatus::kBadHandle, db_.WriteRecord(0, &number, "   "));
  // The handle is checked before the info pointer is used, so the null pointer does no harm here.
  EXPECT_EQ(DbStatus::kBadHandle, db_.FileInfo(handle + 1, nullptr));

  // CloseFile clears the variable passed to it, so a copy is kept to try the old value afterwards.
  const DbHandle stale = handle;
  ASSERT_EQ(DbStatus::kOk, db_.CloseFile(&handle, CloseMode::kNormal));
  EXPECT_EQ(0, handle);
  DbFileInfo info;
  EXPECT_EQ(DbStatus::kBadHandle, db_.FileInfo(stale, &info));
  EXPECT_EQ(DbStatus::kBadHandle, db_.CloseFile(&handle, CloseMode::kNormal));

  // A file reopened for writing takes no new fields.
  ASSERT_EQ(DbStatus::kOk, db_.OpenFile(&handle, "fields", kDbaseThree, OpenMode::kWrite));
  // The new handle differs from the old one, so a leftover copy does not reach the newly opened
  // file.
  EXPECT_NE(stale, handle);
  EXPECT_EQ(DbStatus::kBadState, db_.DefineField(handle, 2, "B", "C", 2, 0));
  EXPECT_EQ(DbStatus::kOk, db_.CloseFile(&handle, CloseMode::kNormal));
}

TEST_F(DbServiceTest, ReopenRefusesFilesThatAreNotDbf) {
  // A valid one-field header (C 2) with one record, to be spoilt below.
  DbHandle handle = OpenEmpty();
  ASSERT_EQ(DbStatus::kOk, db_.DefineField(handle, 1, "A", "C", 2, 0));
  ASSERT_EQ(DbStatus::kOk, db_.EndDefinition(handle));
  double number = 0;
  ASSERT_EQ(DbStatus::kOk, db_.WriteRecord(handle, &number, " ab"));
  ASSERT_EQ(DbStatus::kOk, db_.CloseFile(&handle, CloseMode::kNormal));
  const std::string good = ReadFile(PathOf("FIELDS.DBF"));
  // 65 bytes of header, 3 of record and 1 end mark.
  ASSERT_EQ(69u, good.size());

  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string memoKind = good;
  memoKind[0] = static_cast<char>(0x83);
  std::string wrongLength = good;
  // Byte 10 is the low byte of the record length; 4 contradicts the 3 that the single field of
  // width 2 requires.
  wrongLength[10] = 4;
  std::string noTerminator = good;
  // Offset 64 is where the 0x0D belongs after one descriptor: 32 + 32.
  noTerminator[64] = ' ';
  std::string tooManyRecords = good;
  // Two records would need 65 + 6 = 71 bytes, but the file has 69.
  tooManyRecords[4] = 2;
  const Case kCases[] = {
      {"empty", ""},
      {"text", "NAME,SIZE\r\n"},
      {"short header", good.substr(0, 40)},
      {"memo kind", memoKind},
      {"record length", wrongLength},
      {"no 0x0D", noTerminator},
      {"count past end", tooManyRecords},
  };
  for (const Case& c : kCases) {
    WriteFile(PathOf("FIELDS.DBF"), c.bytes);
    handle = 5;
    EXPECT_EQ(DbStatus::kNotDbf, db_.OpenFile(&handle, "fields", kDbaseThree, OpenMode::kWrite))
        << c.what;
    EXPECT_EQ(0, handle) << c.what;
  }
  // The unspoilt bytes must open again, which shows that the refusals came from the changes and
  // that no refused open kept the service's one file occupied.
  WriteFile(PathOf("FIELDS.DBF"), good);
  EXPECT_EQ(DbStatus::kOk, db_.OpenFile(&handle, "fields", kDbaseThree, OpenMode::kWrite));
  EXPECT_EQ(DbStatus::kOk, db_.CloseFile(&handle, CloseMode::kNormal));
}

TEST_F(DbServiceTest, OutputPathRule) {
  // Mixed case and a blank in the directory names show that an existing directory is matched
  // regardless of case and keeps its own spelling, while the file name is upper-cased and loses
  // its blanks.
  fs::create_directories(dir_.path() / "Out");
  fs::create_directories(dir_.path() / "my data");
  struct Case {
    const char* name;
    fs::path expected;
  };
  const Case kCases[] = {
      {"talvern", dir_.path() / "TALVERN.DBF"},
      {"my cat.dbf", dir_.path() / "MYCAT.DBF"},
      {"files.", dir_.path() / "FILES."},
      {"out/cat", dir_.path() / "Out" / "CAT.DBF"},
      {"OUT\\cat.x", dir_.path() / "Out" / "CAT.X"},
      {"my data/ab c", dir_.path() / "my data" / "ABC.DBF"},
      {"new/x", dir_.path() / "new" / "X.DBF"},
      {"/tmp/x", fs::path("/tmp/X.DBF")},
      {"", ""},
      {"out/ ", ""},
      {"out/..", ""},
  };
  // An empty path means that no usable file name was left. A name with a dot, even a final one,
  // gets no .DBF added.
  for (const Case& c : kCases) {
    EXPECT_EQ(c.expected.string(), db_.OutputPath(c.name)) << c.name;
  }
}

TEST_F(DbServiceTest, SystemFailuresBecomeStatuses) {
  DbHandle handle = 0;
  EXPECT_EQ(DbStatus::kPathNotFound,
            db_.OpenFile(&handle, "missing/cat", kDbaseThree, OpenMode::kCreate));
  EXPECT_EQ(DbStatus::kFileNotFound,
            db_.OpenFile(&handle, "absent", kDbaseThree, OpenMode::kWrite));
  // A directory stands where the data file should be, so both creating and opening it are refused.
  fs::create_directories(dir_.path() / "CAT.DBF");
  EXPECT_EQ(DbStatus::kAccessDenied, db_.OpenFile(&handle, "cat", kDbaseThree, OpenMode::kCreate));
  EXPECT_EQ(DbStatus::kAccessDenied, db_.OpenFile(&handle, "cat", kDbaseThree, OpenMode::kWrite));
  // A plain file used as a directory counts as a missing path, not a missing file.
  WriteFile(dir_.path() / "plain", "x");
  EXPECT_EQ(DbStatus::kPathNotFound,
            db_.OpenFile(&handle, "plain/cat", kDbaseThree, OpenMode::kCreate));
  EXPECT_EQ(0, handle);

  // A device that takes no byte: the header write is the first to fail.
  fs::create_symlink("/dev/full", dir_.path() / "FULL.DBF");
  ASSERT_EQ(DbStatus::kOk, db_.OpenFile(&handle, "full", kDbaseThree, OpenMode::kCreate));
  ASSERT_EQ(DbStatus::kOk, db_.DefineField(handle, 1, "A", "C", 1, 0));
  EXPECT_EQ(DbStatus::kWriteFault, db_.EndDefinition(handle));
  // Closing after a failure still succeeds, though nothing could be written.
  EXPECT_EQ(DbStatus::kOk, db_.CloseFile(&handle, CloseMode::kAfterFailure));
}

// Data files may not grow past a limit, so held records fail to reach the
// disk part way through the run.
class DbServiceSizeLimitTest : public DbServiceTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved_));
    // By default SIGXFSZ ends the process when a write passes the limit; with the signal ignored,
    // the write fails with EFBIG and the service can report it.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    // Only the soft limit is lowered. The hard one stays as it was, so TearDown can raise the soft
    // limit again without special rights.
    limited.rlim_cur = kLimit;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limited));
  }
  // The limit and the signal handler belong to the whole process, so they must be restored even
  // when a test stops early; otherwise later tests would inherit them.
  void TearDown() override {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }

  // Leaves room for (300000 - 385) / 447 = 670 whole records, well short of the 2000 that the
  // first test tries to write.
  static constexpr rlim_t kLimit = 300000;
  rlimit saved_{};
  void (*previousHandler_)(int) = SIG_DFL;
};

TEST_F(DbServiceSizeLimitTest, FailedFlushIsReportedAndModeOneKeepsValidFile) {
  DbHandle handle = CreateAndReopen();
  DbStatus status = DbStatus::kOk;
  int accepted = 0;
  for (int k = 0; k < 2000 && status == DbStatus::kOk; ++k) {
    double number = 0;
    status = db_.WriteRecord(handle, &number, Record(k));
    accepted += status == DbStatus::kOk ? 1 : 0;
  }
  EXPECT_EQ(DbStatus::kWriteFault, status);
  EXPECT_LT(accepted, 2000);

  // The normal close reports the fault and keeps the handle, so the caller can still close with
  // kAfterFailure, which drops what did not fit.
  EXPECT_EQ(DbStatus::kWriteFault, db_.CloseFile(&handle, CloseMode::kNormal));
  EXPECT_NE(0, handle);
  EXPECT_EQ(DbStatus::kOk, db_.CloseFile(&handle, CloseMode::kAfterFailure));
  EXPECT_EQ(0, handle);

  // The header counts exactly the whole records in the file.
  const std::string bytes = ReadFile(PathOf("CATALOG.DBF"));
  const std::uint32_t count = CountIn(bytes);
  EXPECT_GT(count, 0u);
  // Records are accepted into memory before they reach the disk, so more were accepted than the
  // file finally holds.
  EXPECT_LT(count, static_cast<std::uint32_t>(accepted));
  ASSERT_EQ(kStandardHeader + count * kStandardRecord + 1, bytes.size());
  EXPECT_EQ(Record(count - 1),
            bytes.substr(kStandardHeader + (count - 1) * kStandardRecord, kStandardRecord));
  EXPECT_EQ('\x1A', bytes.back());
}

TEST_F(DbServiceSizeLimitTest, ModeOneLeavesAWholeFileWhereverTheLimitFalls) {
  struct Case {
    const char* where;
    rlim_t limit;
    int records;
  } cases[] = {
      {"inside the header", 100, 3},
      {"just before the header's end mark", kStandardHeader, 3},
      {"just after the header's end mark", kStandardHeader + 1, 3},
      {"mid-record", kStandardHeader + 2 * kStandardRecord + 200, 5},
      {"exactly after the first record", kStandardHeader + kStandardRecord, 5},
      {"exactly after twelve records", kStandardHeader + 12 * kStandardRecord, 20},
      {"exactly after the last record", kStandardHeader + 20 * kStandardRecord, 20},
      // Records are held and written in blocks of 64 KiB: here the second
      // block meets the limit while records are still being appended.
      {"exactly after 200 records, within a block", kStandardHeader + 200 * kStandardRecord, 300},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    // Each case has its own file name, so no case finds the file of an earlier one.
    const std::string name = "limit" + std::to_string(number++);
    rlimit limited = saved_;
    limited.rlim_cur = c.limit;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limited));
    DbHandle handle = 0;
    ASSERT_EQ(DbStatus::kOk, db_.OpenFile(&handle, name, kDbaseThree, OpenMode::kCreate));
    ASSERT_EQ(DbStatus::kOk, DefineStandardFields(db_, handle));
    DbStatus status = db_.EndDefinition(handle);
    // When the header itself did not fit, the status stays failed, and the writing and the normal
    // close below are skipped.
    if (status == DbStatus::kOk) {
      ASSERT_EQ(DbStatus::kOk, db_.CloseFile(&handle, CloseMode::kKeepHeader));
      ASSERT_EQ(DbStatus::kOk, db_.OpenFile(&handle, name, kDbaseThree, OpenMode::kWrite));
    }
    for (int k = 0; k < c.records && status == DbStatus::kOk; ++k) {
      double record = 0;
      status = db_.WriteRecord(handle, &record, Record(k));
    }
    // Small cases fit in the held block, so WriteRecord succeeds throughout and the fault first
    // shows here: 20 records are only 8940 bytes.
    if (status == DbStatus::kOk) {
      status = db_.CloseFile(&handle, CloseMode::kNormal);
    }
    // Every case meets the limit somewhere, and the normal close never
    // reports success over a file it could not complete.
    EXPECT_EQ(DbStatus::kWriteFault, status);
    EXPECT_EQ(DbStatus::kOk, db_.CloseFile(&handle, CloseMode::kAfterFailure));

    const std::string bytes = ReadFile(dir_.path() / (UpperCase(name) + ".DBF"));
    if (c.limit <= kStandardHeader) {
      // No header could be completed: no bytes that would read as a
      // damaged file.
      EXPECT_EQ("", bytes);
      continue;
    }
    // The records wholly within the limit, less the last one when the end
    // mark has no room after it.
    std::uint32_t expected =
        static_cast<std::uint32_t>((c.limit - kStandardHeader) / kStandardRecord);
    // With the limit right after twelve records, all twelve fit but the end mark does not, so
    // eleven are kept. Mid-record, 200 bytes past the second, both whole records stay because the
    // mark fits after them.
    if (kStandardHeader + expected * kStandardRecord == c.limit) {
      --expected;
    }
    EXPECT_EQ(expected, CountIn(bytes));
    ASSERT_EQ(kStandardHeader + expected * kStandardRecord + 1, bytes.size());
    EXPECT_EQ('\x0D', bytes[kStandardHeader - 1]);
    for (std::uint32_t k = 0; k < expected; ++k) {
      ASSERT_EQ(Record(static_cast<int>(k)),
                bytes.substr(kStandardHeader + k * kStandardRecord, kStandardRecord))
          << "record " << k;
    }
    EXPECT_EQ('\x1A', bytes.back());
  }
}

TEST(StatusFromErrno, MapsEachErrorNumber) {
  constexpr FileOperation kOpen = FileOperation::kOpen;
  constexpr FileOperation kCreate = FileOperation::kCreate;
  constexpr FileOperation kWrite = FileOperation::kWrite;
  struct Case {
    int error;
    FileOperation operation;
    DbStatus expected;
  };
  // The same error can mean different things by operation. ENOENT on opening means the file is
  // missing, but on creating only the directory can be. EIO is a write fault or a read fault, and
  // ENOSPC is a write fault only when writing. A number with no mapping of its own, such as EINVAL
  // here, becomes a general failure.
  const Case kCases[] = {
      {ENOENT, kOpen, DbStatus::kFileNotFound},
      {ENOENT, kCreate, DbStatus::kPathNotFound},
      {ENOTDIR, kOpen, DbStatus::kPathNotFound},
      {EMFILE, kOpen, DbStatus::kTooManyOpenFiles},
      {ENFILE, kCreate, DbStatus::kTooManyOpenFiles},
      {EACCES, kCreate, DbStatus::kAccessDenied},
      {EPERM, kWrite, DbStatus::kAccessDenied},
      {EISDIR, kCreate, DbStatus::kAccessDenied},
      {EROFS, kCreate, DbStatus::kWriteProtected},
      {ENOSPC, kWrite, DbStatus::kWriteFault},
      {EDQUOT, kWrite, DbStatus::kWriteFault},
      {EFBIG, kWrite, DbStatus::kWriteFault},
      {ENOSPC, kOpen, DbStatus::kGeneralFailure},
      {EIO, kWrite, DbStatus::kWriteFault},
      {EIO, kOpen, DbStatus::kReadFault},
      {EINVAL, kWrite, DbStatus::kGeneralFailure},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.expected, StatusFromErrno(c.error, c.operation))
        << c.error << " operation " << static_cast<int>(c.operation);
  }
}

}  // namespace
}  // namespace talvern
