/*
 * Hands catalog entries to a RecordWriter and checks its buffer, its result and the bytes that
 * reach a real database file. Create has to run before the writer is built, because it fills in
 * the handle. The writer's first HandOver writes nothing, so the tests spend one call before the
 * one they examine. Each later record is laid over the one before in the same buffer, and Records
 * closes the file and reads the records back.
 */
#include "dbase/record_writer.h"

#include <gtest/gtest.h>

#include "disk/file_system.h"
#include "model/catalog_entry.h"
#include "test_util.h"

namespace talvern {
namespace {

using Result = RecordWriter::Result;

class RecordWriterTest : public testing::Test {
 protected:
  RecordWriterTest()
      : files_(dir_.path()), db_(files_, [] {
          // A fixed day instead of today's, so the result does not depend on when the test runs.
          return CalendarDate{2026, 12, 22};
        }) {}

  // Creates OUT.DBF with the standard fields (SIZE `sizeWidth` wide) and
  // opens it for writing.
  void Create(int sizeWidth = 9) {
    // A failing ASSERT leaves Create but not the test that called it.
    ASSERT_EQ(DbStatus::kOk, CreateStandardDatabase(db_, "OUT", &handle_, sizeWidth));
  }

  // Builds an entry that is ready to be written: found is set, the offline flag is blank and the
  // five extended lines are empty. The date is a number of the form YYYYMMDD, so 19880115 is 15
  // January 1988. The name may have at most 12 characters.
  CatalogEntry Entry(std::string name, double size, double dateNumber, std::string description) {
    CatalogEntry entry;
    entry.name = name.append(12 - name.size(), ' ');
    entry.size = size;
    entry.dateNumber = dateNumber;
    entry.description = description;
    entry.code = "CMP";
    entry.extendedLines.assign(5, "");
    entry.offline = ' ';
    entry.found = true;
    return entry;
  }

  // The records of OUT.DBF after a normal close.
  std::string Records() {
    // This closes the handle, so Records comes last in a test and is called once.
    EXPECT_EQ(DbStatus::kOk, db_.CloseFile(&handle_, CloseMode::kNormal));
    std::string bytes = ReadFile(dir_.path() / "OUT.DBF");
    // Cuts off the header and the one byte that ends the file. The header takes 32 bytes, 32 for
    // each of the eleven fields and a closing byte: 32 + 352 + 1 = 385. A file without records has
    // no more than 386 bytes and gives "".
    return bytes.size() > 386 ? bytes.substr(385, bytes.size() - 386) : "";
  }

  // Members are initialised in this order: files_ needs the path of dir_, and db_ needs files_.
  ScopedTempDir dir_;
  FileSystem files_;
  DbService db_;
  DbHandle handle_ = 0;
};

TEST_F(RecordWriterTest, FirstCallAndEntriesNotFoundWriteNothing) {
  Create();
  RecordWriter writer(db_, handle_, 5);
  std::string failure;
  CatalogEntry entry = Entry("A.TXT", 1, 19880115, "first");
  EXPECT_EQ(Result::kNothingWritten, writer.HandOver(&entry, &failure));  // the first call
  entry.found = false;
  EXPECT_EQ(Result::kNothingWritten, writer.HandOver(&entry, &failure));
  // The flag is set to 'T' after a written record only, so here it is still blank.
  EXPECT_EQ(' ', entry.offline);
  EXPECT_EQ("", Records());
}

TEST_F(RecordWriterTest, PlacesFieldsInPlaceOverThePreviousRecord) {
  Create();
  RecordWriter writer(db_, handle_, 5);
  std::string failure;
  CatalogEntry entry =
      Entry("LONGNAME.TXT", 123456789, 19881201, "A description that fills all of its columns");
  ASSERT_EQ(Result::kNothingWritten, writer.HandOver(&entry, &failure));  // the first call
  for (int i = 0; i < 5; ++i) {
    entry.extendedLines[i] = std::string(74, static_cast<char>('1' + i));
  }
  entry.offline = 'T';
  ASSERT_EQ(Result::kWritten, writer.HandOver(&entry, &failure)) << failure;
  // A copy, since the next HandOver changes the buffer in place.
  std::string first = writer.buffer();

  CatalogEntry next = Entry("B.COM", 1234, 20260101, "short");
  next.extendedLines[0] = "ext";  // shorter than 74: keeps the rest
  next.dateNumber = 19881345;     // no real day: the date field stays blank
  ASSERT_EQ(Result::kWritten, writer.HandOver(&next, &failure)) << failure;
  std::string second = writer.buffer();

  EXPECT_EQ(" LONGNAME.TXT12345678919881201", first.substr(0, 30));
  EXPECT_EQ(" B.COM            1234        ", second.substr(0, 30));
  // The description fills columns 30 to 72. "short" covers 30 to 34, and the other 38 characters
  // are still the first record's.
  EXPECT_EQ("short" + first.substr(35, 38), second.substr(30, 43));
  EXPECT_EQ("CMP", second.substr(73, 3));
  EXPECT_EQ("ext" + std::string(71, '1'), second.substr(76, 74));
  EXPECT_EQ(std::string(74, ' '), second.substr(150, 74));  // empty slot: spaces
  EXPECT_EQ('T', first[446]);
  EXPECT_EQ(' ', second[446]);
  // The entry went in with a blank flag and its record shows a blank, yet it comes back with 'T'.
  // A caller reusing an entry must set the flag again before each call.
  EXPECT_EQ('T', next.offline);  // set back after every written record
  EXPECT_EQ(first + second, Records());
}

TEST_F(RecordWriterTest, ThreeExtendedLinesLeaveTheOtherSlotsBlank) {
  Create();
  RecordWriter writer(db_, handle_, 3);
  std::string failure;
  CatalogEntry entry = Entry("A.TXT", 5, 19880115, "d");
  // All five lines have text, but the writer was built for three. The fourth slot starts at 76 + 3
  // * 74 = 298.
  entry.extendedLines.assign(5, std::string(74, 'x'));
  ASSERT_EQ(Result::kNothingWritten, writer.HandOver(&entry, &failure));
  ASSERT_EQ(Result::kWritten, writer.HandOver(&entry, &failure));
  EXPECT_EQ(std::string(3 * 74, 'x'), writer.buffer().substr(76, 3 * 74));
  EXPECT_EQ(std::string(2 * 74, ' '), writer.buffer().substr(298, 2 * 74));
}

TEST_F(RecordWriterTest, ASizeOfTenDigitsStopsBeforeAnythingIsPlaced) {
  Create();
  RecordWriter writer(db_, handle_, 5);
  std::string failure;
  CatalogEntry entry = Entry("HUGE.ISO", 1e9, 19950101, "big");
  // The first call returns before the size is looked at, so even this entry passes it.
  ASSERT_EQ(Result::kNothingWritten, writer.HandOver(&entry, &failure));
  EXPECT_EQ(Result::kFailed, writer.HandOver(&entry, &failure));
  EXPECT_EQ("Size of HUGE.ISO does not fit the 9-digit size field", failure);
  // The buffer is still all spaces, as no record has been laid in it.
  EXPECT_EQ(std::string(kRecordLength, ' '), writer.buffer());
}

TEST_F(RecordWriterTest, WidthsNotAddingUpTo446FailAtTheFirstRecord) {
  // One column more for SIZE makes the widths add up to 447. Creating the database still succeeds;
  // the mismatch shows when a record is appended, and the database's own message is passed on in
  // failure.
  Create(/*sizeWidth=*/10);
  RecordWriter writer(db_, handle_, 5);
  std::string failure;
  CatalogEntry entry = Entry("A.TXT", 5, 19880115, "d");
  ASSERT_EQ(Result::kNothingWritten, writer.HandOver(&entry, &failure));
  EXPECT_EQ(Result::kFailed, writer.HandOver(&entry, &failure));
  EXPECT_EQ("db/LIB: Erroneous record string length", failure);
}

}  // namespace
}  // namespace talvern
