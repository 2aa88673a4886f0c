/*
 * Writes small dBASE tables into a temporary folder and compares the committed bytes with headers
 * and records worked out by hand. A writer is started on a path, takes records one at a time, and
 * is then closed, closed after a failure, or discarded; a closed file still has to be committed to
 * reach its final name. Until then the data sits in a temporary file, which lets the tests show
 * that an abandoned run leaves an earlier table alone. A second fixture lowers the process's file
 * size limit, so that writes fail at chosen byte positions and the file left behind can be
 * measured.
 */
#include "dbase/dbf_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "commit/run_outputs.h"
#include "dbase/database_path.h"
#include "dbase/field_rules.h"
#include "files/file_system.h"
#include "model/definition.h"
#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

// A 32-byte block, eleven descriptors of 32 bytes and the closing 0x0D: 32 + 352 + 1 = 385.
constexpr size_t kStandardHeader = 385;
// One flag byte and 446 bytes of field data.
constexpr size_t kStandardRecord = 447;

// The cast keeps bytes from 0x80 up positive. As a signed char, 0x81 would widen to a negative
// number and set the high bits when CountIn joins the bytes.
unsigned ByteAt(const std::string& bytes, size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

// The record count is stored low byte first at offsets 4 to 7: 70000 is 0x00011170, kept as the
// bytes 70 11 01 00.
std::uint32_t CountIn(const std::string& bytes) {
  return ByteAt(bytes, 4) | ByteAt(bytes, 5) << 8 | ByteAt(bytes, 6) << 16 | ByteAt(bytes, 7) << 24;
}

// A record of the standard table whose every position shows which record
// it is, so a misplaced or lost record is seen.
std::string Record(int k) {
  // The letters repeat after 26 records, so neighbours differ but records 0 and 26 look alike.
  std::string text(kStandardRecord, static_cast<char>('a' + k % 26));
  // The first byte of a dBASE record is its deletion flag; a space marks a live record.
  text[0] = ' ';
  return text;
}

class DbfWriterTest : public ::testing::Test {
 protected:
  fs::path PathOf(const std::string& fileName) const { return dir_.path() / fileName; }

  // The clock reads today_ whenever it is called, so a test can change the date after the writer
  // is made. It captures the fixture, which must therefore outlive the writer.
  DbfWriter NewWriter() {
    return DbfWriter([this] { return today_; });
  }

  // Starts `writer` on `fileName` in the test's folder.
  Status Create(DbfWriter& writer, const std::string& fileName,
                const std::vector<FieldSpec>& fields) {
    return writer.Create(PathOf(fileName), fileName, fields);
  }

  // Puts the file `writer` has closed in its place.
  static void Commit(DbfWriter& writer) {
    std::vector<std::string> warnings;
    // The output is committed by pointer, so the writer has to stay alive until this returns, and
    // it must have been closed before.
    EXPECT_EQ("ok",
              TextOf(DiskOutputs().Commit({&writer.output()}, &warnings, CommitOrder::kAsListed)));
    EXPECT_TRUE(warnings.empty());
  }

  // The bytes of the file a writer is writing: the one temporary file in
  // the test's folder.
  std::string TemporaryBytes() const {
    // Directory order is unspecified and the first match is returned, so the answer is clear only
    // while a single writer is open in the folder.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_.path())) {
      if (entry.path().filename().string().starts_with(".talvern-")) {
        return ReadFile(entry.path());
      }
    }
    ADD_FAILURE() << "no temporary file in " << dir_.path();
    return "";
  }

  // Writes `fields` to `fileName`, closes the writer, after the failure it
  // meets if any, and puts the file in place; the status of Create.
  Status CreateOnly(const std::string& fileName, const std::vector<FieldSpec>& fields) {
    DbfWriter writer = NewWriter();
    Status status = Create(writer, fileName, fields);
    if (status.ok()) {
      EXPECT_EQ("ok", TextOf(writer.Close()));
    } else {
      writer.CloseAfterFailure();
    }
    // The commit follows a refused Create as well, so a test can look at what such a file leaves
    // under its final name.
    Commit(writer);
    return status;
  }

  ScopedTempDir dir_;
  // Tests move this date between Create and Close to tell which of the two a header carries.
  CalendarDate today_{2026, 12, 22};
};

TEST_F(DbfWriterTest, EmptyStandardFileHasExactHeader) {
  ASSERT_EQ("ok", TextOf(CreateOnly("CATALOG.DBF", StandardFieldSpecs())));

  // Built from the format itself: 32-byte block, eleven descriptors, 0x0D,
  // then the end mark of a file without records.
  std::string expected(386, '\0');
  expected[0] = 3;
  expected[1] = 126;  // 2026
  expected[2] = 12;
  expected[3] = 22;
  // Header and record length are 16-bit numbers, low byte first: 385 is 0x0181 and 447 is 0x01BF.
  expected.replace(8, 4, "\x81\x01\xBF\x01");  // 385, 447
  expected[29] = 1;                            // code page 437
  size_t at = 32;
  for (const FieldRow& row : kStandardFields) {
    // Only the name's own characters are replaced. The zeros the string was filled with stay as
    // padding up to the type letter at offset 11 of the descriptor.
    expected.replace(at, std::string(row.name).size(), row.name);
    expected[at + 11] = row.type[0];
    expected[at + 16] = static_cast<char>(row.width);
    at += 32;
  }
  // Eleven descriptors starting at 32 end at 32 + 11 * 32 = 384, so the terminator is the last
  // header byte and the end mark follows at 385.
  expected[384] = 0x0D;
  expected[385] = 0x1A;
  EXPECT_EQ(expected, ReadFile(PathOf("CATALOG.DBF")));
}

TEST_F(DbfWriterTest, ClosingUpdatesCountAndDateAndEndsWithMark) {
  for (bool afterFailure : {false, true}) {
    SCOPED_TRACE(afterFailure ? "closed after a failure" : "closed");
    // The fixture lives through both passes, so the date moved by the first one has to be set
    // back.
    today_ = CalendarDate{2026, 12, 22};
    {
      DbfWriter writer = NewWriter();
      ASSERT_EQ("ok", TextOf(Create(writer, "CATALOG.DBF", StandardFieldSpecs())));
      for (int k = 0; k < 3; ++k) {
        ASSERT_EQ("ok", TextOf(writer.Append(Record(k))));
      }
      // The date changes while the file is open, so a header still dated at creation would be
      // noticed below.
      today_ = CalendarDate{2027, 1, 5};
      if (afterFailure) {
        writer.CloseAfterFailure();
      } else {
        ASSERT_EQ("ok", TextOf(writer.Close()));
      }
      Commit(writer);
    }

    const std::string bytes = ReadFile(PathOf("CATALOG.DBF"));
    ASSERT_EQ(kStandardHeader + 3 * kStandardRecord + 1, bytes.size());
    EXPECT_EQ(3u, CountIn(bytes));
    // The closing date, not the creation date: 2027 is the offset 127, or 0x7F, then month 1 and
    // day 5.
    EXPECT_EQ("\x7F\x01\x05", bytes.substr(1, 3));
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(Record(k), bytes.substr(kStandardHeader + k * kStandardRecord, kStandardRecord));
    }
    EXPECT_EQ('\x1A', bytes.back());
  }
}

TEST_F(DbfWriterTest, CloseWithoutRecordsLeavesTheHeaderAsCreated) {
  for (bool afterFailure : {false, true}) {
    SCOPED_TRACE(afterFailure ? "closed after a failure" : "closed");
    DbfWriter writer = NewWriter();
    today_ = CalendarDate{2026, 12, 22};
    ASSERT_EQ("ok", TextOf(Create(writer, "CATALOG.DBF", StandardFieldSpecs())));
    // Read before closing: Create alone must already have put the whole header and the end mark on
    // disk, 386 bytes.
    const std::string created = TemporaryBytes();
    ASSERT_EQ(kStandardHeader + 1, created.size());
    // A different closing date must not show, because without records the header keeps its
    // creation date. Rewriting it would break the byte comparison below.
    today_ = CalendarDate{2030, 6, 1};
    if (afterFailure) {
      writer.CloseAfterFailure();
    } else {
      ASSERT_EQ("ok", TextOf(writer.Close()));
    }
    Commit(writer);
    EXPECT_EQ(created, ReadFile(PathOf("CATALOG.DBF")));
    // A writer once closed closes no more.
    EXPECT_EQ("ok", TextOf(writer.Close()));
    EXPECT_EQ(created, ReadFile(PathOf("CATALOG.DBF")));
  }
}

TEST_F(DbfWriterTest, RecordCountHasNoSixteenBitLimit) {
  // Above 65535 on purpose: a count cut to 16 bits would read 70000 - 65536 = 4464.
  constexpr int kCount = 70000;
  {
    DbfWriter writer = NewWriter();
    ASSERT_EQ("ok", TextOf(Create(writer, "FIELDS.DBF", {{"F", "C", 1}})));
    for (int k = 0; k < kCount; ++k) {
      const char record[2] = {' ', static_cast<char>('0' + k % 10)};
      // The array has no terminating zero, so the length is given explicitly.
      ASSERT_EQ("ok", TextOf(writer.Append(std::string_view(record, 2)))) << k;
    }
    ASSERT_EQ("ok", TextOf(writer.Close()));
    Commit(writer);
  }

  const std::string bytes = ReadFile(PathOf("FIELDS.DBF"));
  // One field makes the header 32 + 32 + 1 = 65 bytes, and each record is a flag and one
  // character: 65 + 140000 + 1 = 140066.
  ASSERT_EQ(65u + 2 * kCount + 1, bytes.size());
  EXPECT_EQ(static_cast<std::uint32_t>(kCount), CountIn(bytes));
  // Records that crossed the write buffer's edges are whole and in order.
  for (int k = 0; k < kCount; ++k) {
    // The added 1 skips the record's flag byte. The digits cycle by ten, so a single lost or
    // doubled record shifts those after it and shows.
    ASSERT_EQ(static_cast<char>('0' + k % 10), bytes[65 + 2 * k + 1]) << k;
  }
}

TEST(FieldRules, StatusOfOneField) {
  struct Case {
    const char* name;
    const char* type;
    int width;
    int decimals;
    DbStatus expected;
  };
  // The edges sit side by side: ten name characters pass and eleven fail, C takes widths 1 to 254,
  // N 19 but not 20. Sixteen decimals fail even in a width of 19, so spare width alone does not
  // admit them. An M field has its own status, while unknown letters count as a bad length.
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
    EXPECT_EQ(c.expected, CheckField(c.name, c.type, c.width, c.decimals))
        << "'" << c.name << "' '" << c.type << "' " << c.width << "," << c.decimals;
  }
  // Names lose their spaces and become upper case before storing; an unusable name comes back
  // empty instead of with a status.
  EXPECT_EQ("DESCR", StoredFieldName(" de scr "));
  EXPECT_EQ("", StoredFieldName("1ST"));
  EXPECT_EQ("N", FieldTypeLetter(" n "));
}

TEST_F(DbfWriterTest, RefusedFieldsGiveTheDatabaseTextAndLeaveNoBytes) {
  struct Case {
    std::vector<FieldSpec> fields;
    const char* expected;
  };
  // The last case clashes only after conversion, since both names are stored as DESCR. The one
  // before it shows that a good first field does not stop the check of the second.
  const Case kCases[] = {
      {{{"1ST", "C", 1}}, "db/LIB: Error in field name"},
      {{{"A", "C", 255}}, "db/LIB: Error in field length"},
      {{{"A", "M", 10}}, "db/LIB: Erroneous file type"},
      {{{"A", "C", 1}, {"B", "Q", 1}}, "db/LIB: Error in field length"},
      {{{" de scr ", "c", 5}, {"DESCR", "C", 5}}, "db/LIB: Field name has already been used"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    Status status = CreateOnly("FIELDS.DBF", c.fields);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(ErrorKind::kOutput, status.error().kind);
    EXPECT_EQ(c.expected, status.error().text);
    // A header never completed would read as a damaged file.
    EXPECT_EQ("", ReadFile(PathOf("FIELDS.DBF")));
  }
}

TEST_F(DbfWriterTest, StoredNameIsUpperCasedWithoutSpaces) {
  ASSERT_EQ("ok", TextOf(CreateOnly("FIELDS.DBF", {{" de scr ", "c", 5}})));
  const std::string bytes = ReadFile(PathOf("FIELDS.DBF"));
  ASSERT_EQ(66u, bytes.size());
  // The length 12 is spelled out because the literal holds zeros: five letters and six zeros fill
  // the 11 name bytes, then comes the type.
  EXPECT_EQ(std::string("DESCR\0\0\0\0\0\0C", 12), bytes.substr(32, 12));
  // The width stands at offset 16 of the first descriptor, 32 + 16 = 48.
  EXPECT_EQ('\x05', bytes[48]);
}

TEST_F(DbfWriterTest, TableLimits) {
  EXPECT_EQ("db/LIB: No fields have been defined", TextOf(CreateOnly("T.DBF", {})));

  std::vector<FieldSpec> fields;
  for (int n = 1; n <= 128; ++n) {
    fields.push_back({"F" + std::to_string(n), "C", 1});
  }
  EXPECT_EQ("ok", TextOf(CreateOnly("T.DBF", fields)));
  // The 32-byte block, a descriptor of 32 bytes each, 0x0D and the end mark.
  EXPECT_EQ(32u + 128 * 32 + 1 + 1, ReadFile(PathOf("T.DBF")).size());
  // 128 fields are the most a table takes, so this one tips it over.
  fields.push_back({"F129", "C", 1});
  EXPECT_EQ("db/LIB: Too many fields have been defined", TextOf(CreateOnly("T.DBF", fields)));

  fields.clear();
  for (int n = 1; n <= 15; ++n) {  // 1 + 15 * 254 = 3811
    fields.push_back({"F" + std::to_string(n), "C", 254});
  }
  fields.push_back({"G", "C", 189});  // 4000
  EXPECT_EQ("ok", TextOf(CreateOnly("T.DBF", fields)));
  // The record length at offset 10, low byte first: 4000 is 0x0FA0. It is the largest accepted, as
  // one more character makes 4001 and is refused next.
  EXPECT_EQ("\xA0\x0F", ReadFile(PathOf("T.DBF")).substr(10, 2));
  fields.push_back({"H", "C", 1});
  EXPECT_EQ("db/LIB: Total record length is too large for file type",
            TextOf(CreateOnly("T.DBF", fields)));
}

TEST_F(DbfWriterTest, AppendStatuses) {
  DbfWriter writer = NewWriter();
  const std::string badState = "db/LIB: File not in proper state to perform request";
  EXPECT_EQ(badState, TextOf(writer.Append("   ")));
  ASSERT_EQ("ok", TextOf(Create(writer, "FIELDS.DBF", {{"A", "C", 2}})));
  // A record must be exactly the flag and the field, 1 + 2 = 3 bytes. Two and four are both
  // refused, yet the writer stays usable and takes the next record.
  EXPECT_EQ("db/LIB: Erroneous record string length", TextOf(writer.Append("  ")));
  EXPECT_EQ("db/LIB: Erroneous record string length", TextOf(writer.Append("    ")));
  ASSERT_EQ("ok", TextOf(writer.Append(" ab")));
  ASSERT_EQ("ok", TextOf(writer.Close()));
  EXPECT_EQ(badState, TextOf(writer.Append(" cd")));
  Commit(writer);

  // Only the record that was taken is in the file.
  const std::string bytes = ReadFile(PathOf("FIELDS.DBF"));
  ASSERT_EQ(65u + 3 + 1, bytes.size());
  EXPECT_EQ(1u, CountIn(bytes));
  EXPECT_EQ(" ab\x1A", bytes.substr(65));
}

TEST_F(DbfWriterTest, FilesThatCannotBeStartedGiveTheDatabaseTextOrTheSystemsWords) {
  fs::create_directories(PathOf("FOLDER.DBF"));
  // 300 characters exceed the 255 bytes that common file systems allow for one name.
  const std::string tooLong(300, 'A');
  struct Case {
    const char* what;
    fs::path target;
    std::string expected;
  };
  const Case kCases[] = {
      {"no name", "", "db/LIB: Error in file name"},
      {"a missing folder", PathOf("NONE") / "X.DBF", "db/LIB: Path not found"},
      {"a folder at the name", PathOf("FOLDER.DBF"), "db/LIB: Access denied"},
      {"a device at the name", "/dev/null", "Cannot write X.DBF: a device has that name"},
      {"a name too long", PathOf(tooLong), "Cannot write X.DBF: File name too long"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DbfWriter writer = NewWriter();
    Status status = writer.Create(c.target, "X.DBF", StandardFieldSpecs());
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(ErrorKind::kOutput, status.error().kind);
    EXPECT_EQ(c.expected, status.error().text);
    // A failed Create leaves the writer unstarted, so appending reports the state and not the
    // earlier cause.
    EXPECT_EQ("db/LIB: File not in proper state to perform request",
              TextOf(writer.Append(Record(0))));
    writer.Discard();
    // The folder made by the test is the sole entry, so neither a temporary file nor the missing
    // folder NONE was created.
    EXPECT_EQ(std::vector<std::string>{"FOLDER.DBF"}, Listing(dir_.path()));
  }
}

TEST_F(DbfWriterTest, ADiscardedFileLeavesTheEarlierOneAsItWas) {
  WriteFile(PathOf("CATALOG.DBF"), "earlier");
  {
    DbfWriter writer = NewWriter();
    ASSERT_EQ("ok", TextOf(Create(writer, "CATALOG.DBF", StandardFieldSpecs())));
    ASSERT_EQ("ok", TextOf(writer.Append(Record(0))));
    // Discarding works on a writer still open with a record taken, and removes its temporary file
    // at once.
    writer.Discard();
    EXPECT_FALSE(writer.output().committed());
    EXPECT_EQ(std::vector<std::string>{"CATALOG.DBF"}, Listing(dir_.path()));
  }
  {
    // Nor does one left unclosed.
    DbfWriter writer = NewWriter();
    // Leaving the scope without Close or Commit destroys the writer, which must clean up its
    // temporary file too.
    ASSERT_EQ("ok", TextOf(Create(writer, "CATALOG.DBF", StandardFieldSpecs())));
  }
  EXPECT_EQ(std::vector<std::string>{"CATALOG.DBF"}, Listing(dir_.path()));
  EXPECT_EQ("earlier", ReadFile(PathOf("CATALOG.DBF")));
}

TEST_F(DbfWriterTest, DatabasePathRule) {
  FileSystem files(dir_.path());
  fs::create_directories(dir_.path() / "Out");
  fs::create_directories(dir_.path() / "my data");
  struct Case {
    const char* name;
    fs::path expected;
  };
  // The last part is upper-cased, loses its spaces and gains .DBF unless it has a dot, so "files."
  // stays FILES. with no extension. Folder parts keep their spaces and take the case of an
  // existing folder, as out becomes Out; a missing one stays as written. A name with no usable
  // last part gives an empty path.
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
      {"   ", ""},
      {"sub/", ""},
      {"out/ ", ""},
      {"out/..", ""},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.expected.string(), DatabasePath(files, c.name).value()) << c.name;
  }
}

// Data files may not grow past a limit, so held records fail to reach the
// disk part way through the run.
class DbfWriterSizeLimitTest : public DbfWriterTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved_));
    // Crossing the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write fail with an error that the writer can report.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    Limit(300000);
  }
  void TearDown() override {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }

  void Limit(rlim_t bytes) {
    rlimit limited = saved_;
    // Only the soft limit moves. The hard limit stays as saved, so a later case or TearDown can
    // raise the soft one again without privileges.
    limited.rlim_cur = bytes;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limited));
  }

  rlimit saved_{};
  void (*previousHandler_)(int) = SIG_DFL;
};

TEST_F(DbfWriterSizeLimitTest, FailedFlushIsReportedAndCloseAfterFailureKeepsAWholeFile) {
  int accepted = 0;
  {
    DbfWriter writer = NewWriter();
    ASSERT_EQ("ok", TextOf(Create(writer, "CATALOG.DBF", StandardFieldSpecs())));
    Status status;
    // The loop needs about 894000 bytes for 2000 records, but 300000 leave room for (300000 - 385)
    // / 447 = 670 whole ones, so an Append fails on the way.
    for (int k = 0; k < 2000 && status.ok(); ++k) {
      status = writer.Append(Record(k));
      accepted += status.ok() ? 1 : 0;
    }
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(ErrorKind::kOutput, status.error().kind);
    EXPECT_EQ("db/LIB: Write fault", status.error().text);
    EXPECT_LT(accepted, 2000);
    writer.CloseAfterFailure();
    Commit(writer);
  }

  // The header counts exactly the whole records in the file.
  const std::string bytes = ReadFile(PathOf("CATALOG.DBF"));
  const std::uint32_t count = CountIn(bytes);
  EXPECT_GT(count, 0u);
  // Append accepts records into memory before they reach the disk, so some accepted ones are lost
  // with the failed write and must not be counted.
  EXPECT_LT(count, static_cast<std::uint32_t>(accepted));
  ASSERT_EQ(kStandardHeader + count * kStandardRecord + 1, bytes.size());
  EXPECT_EQ(Record(count - 1),
            bytes.substr(kStandardHeader + (count - 1) * kStandardRecord, kStandardRecord));
  EXPECT_EQ('\x1A', bytes.back());
}

TEST_F(DbfWriterSizeLimitTest, CloseAfterFailureLeavesAWholeFileWhereverTheLimitFalls) {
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
    // A new name for each case keeps an earlier case's file from being mistaken for this one's.
    const std::string fileName = "LIMIT" + std::to_string(number++) + ".DBF";
    Limit(c.limit);
    {
      DbfWriter writer = NewWriter();
      Status status = Create(writer, fileName, StandardFieldSpecs());
      for (int k = 0; k < c.records && status.ok(); ++k) {
        status = writer.Append(Record(k));
      }
      // Short runs stay in memory until Close, so there the limit is met here and not in Append.
      if (status.ok()) {
        status = writer.Close();
      }
      // Every case meets the limit somewhere, and the close never reports
      // success over a file it could not complete.
      EXPECT_EQ("db/LIB: Write fault", TextOf(status));
      // Called whether Create, Append or Close failed; it has to work even after a Close that has
      // already been tried.
      writer.CloseAfterFailure();
      Commit(writer);
    }

    const std::string bytes = ReadFile(PathOf(fileName));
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
    // With room for exactly twelve records the limit is 385 + 12 * 447 = 5749, and the end mark
    // needs one byte more, so eleven remain. Equality implies at least one record here, because
    // smaller limits have left the loop, so the unsigned count cannot wrap.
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

}  // namespace
}  // namespace talvern
