#include "reconcile/discover_new_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dbase/db_service.h"
#include "dbase/record_writer.h"
#include "model/catalog_entry.h"
#include "reconcile/place_entry.h"
#include "reconcile/verify_entry.h"
#include "reconcile_fixture.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

class DiscoverNewFilesTest : public ReconcileFixture {
 protected:
  DiscoverNewFilesTest() : db_(files_, [] { return CalendarDate{2026, 12, 22}; }) {
    definition_.defaultDescription = Padded("Added by the run", 43);
    definition_.defaultCode = "NEW";
    definition_.extendedLineCount = 5;
    // Created in a folder of its own, so the walk never meets it.
    fs::create_directory(temp_.path() / "OUT");
    EXPECT_EQ(DbStatus::kOk, CreateStandardDatabase(db_, "OUT/OUT", &handle_));
    writer_ = std::make_unique<RecordWriter>(db_, handle_, 5);
  }

  // What the catalog pass does for one main line: it hands over the entry
  // pending before (the first hand-over of a run writes nothing), then
  // makes and verifies the new one.
  void Catalogue(std::string name, bool offline) {
    HandOver();
    entry_ = CatalogEntry();
    entry_.name = Padded(name, 12);
    entry_.size = 1;
    entry_.dateText = "02-03-91";  // kDefaultFileDate, the date MakeFile gives by default
    entry_.month = 2;
    entry_.day = 3;
    entry_.year = 91;
    entry_.catalogDate = PackDate(2, 3, 91);
    entry_.description = Padded("From the catalog", 43);
    entry_.code = "CAT";
    entry_.extendedLines = {"first extended line", "second", "", "", ""};
    entry_.offline = offline ? 'T' : ' ';
    if (!offline) {
      VerifyEntry(context_, &entry_);
      ASSERT_TRUE(entry_.found) << name;
    }
  }

  // Sets the search list and lists its folders, as the run does before the
  // first record is written.
  void Search(std::vector<std::string> prefixes) {
    definition_.searchList = std::move(prefixes);
    for (const std::string& prefix : definition_.searchList) {
      (void)search_.ReadFolder(prefix);
    }
  }

  // A hand-over as the pass makes it, counting the record placed.
  void HandOver() {
    std::string failure;
    ASSERT_TRUE(PlaceEntry(context_, *writer_, &entry_, &failure)) << failure;
  }

  // The end of the pass: the last hand-over, then discovery.
  bool Discover() {
    HandOver();
    return DiscoverNewFiles(context_, *writer_, &entry_, &failure_);
  }

  // The records of the output database after a normal close.
  std::vector<std::string> Records() {
    EXPECT_EQ(DbStatus::kOk, db_.CloseFile(&handle_, CloseMode::kNormal));
    std::string bytes = ReadFile(temp_.path() / "OUT" / "OUT.DBF");
    std::vector<std::string> records;
    size_t headerLength =
        static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
    for (size_t at = headerLength; at + kRecordLength <= bytes.size(); at += kRecordLength) {
      records.push_back(bytes.substr(at, kRecordLength));
    }
    return records;
  }

  static std::string Added(const std::string& name) {
    return "+ Error " + Padded(name, 12) + ", was located and added.";
  }

  // The start of a record: deletion flag, name, size and date.
  static std::string Head(const std::string& name, const std::string& size,
                          const std::string& date) {
    return " " + Padded(name, 12) + std::string(9 - size.size(), ' ') + size + date;
  }

  DbService db_;
  DbHandle handle_ = 0;
  std::unique_ptr<RecordWriter> writer_;
  CatalogEntry entry_;
  std::string failure_;
};

TEST_F(DiscoverNewFilesTest, AddsWhatNoRecordNamesOnceFromTheFirstFolder) {
  MakeFile("D1/NEW1.TXT", 100, {1993, 4, 5});
  MakeFile("D1/A.TXT", 1);
  MakeFile("D1/AA.TXT", 70000, {2030, 3, 4});
  MakeFile("D2/CAT2.TXT", 1);
  MakeFile("D2/NEW2.TXT", 200);
  MakeFile("D3/OFF.TXT", 1);
  MakeFile("D3/new1.txt", 300);  // known by then: added from D1
  MakeFile("D3/CAT2.TXT", 1);
  Search({"D1\\", "MISSING\\", "d2/", "D3\\"});

  Catalogue("CAT2.TXT", false);  // verified in D2
  Catalogue("OFF.TXT", true);    // offline, its file in D3
  Catalogue("A.TXT", false);
  ASSERT_TRUE(Discover()) << failure_;

  EXPECT_EQ(CrLf({Added("AA.TXT"), Added("NEW1.TXT"), Added("NEW2.TXT")}), Summary());
  EXPECT_EQ(3, counters_.values().added);
  EXPECT_EQ(6, counters_.values().totalPlaced);
  EXPECT_EQ("    3", PanelField(20));
  EXPECT_EQ("    6", PanelField(23));

  std::vector<std::string> records = Records();
  ASSERT_EQ(6u, records.size());
  // An added file: disk name, size and date, the default description and
  // code, no extended lines (the catalog entry before had two) and no
  // offline mark.
  EXPECT_EQ(Head("AA.TXT", "70000", "20300304") + definition_.defaultDescription + "NEW" +
                std::string(5 * 74, ' ') + " ",
            records[3]);
  EXPECT_EQ(Head("NEW1.TXT", "100", "19930405"), records[4].substr(0, 30));
  EXPECT_EQ(Head("NEW2.TXT", "200", "19910203"), records[5].substr(0, 30));
  EXPECT_EQ('T', entry_.offline);  // set back by the writer
}

TEST_F(DiscoverNewFilesTest, OnlyOrdinaryFilesAreAdded) {
  MakeFile("D/.hidden", 1);
  MakeFile("D/longfilename.txt", 1);
  MakeFile("D/SUBDIR/INNER.TXT", 1);
  MakeFile("D/with space.txt", 1);
  MakeFile("D/PLAIN.TXT", 1);
  fs::create_symlink("longfilename.txt", temp_.path() / "D" / "LINK.TXT");
  fs::create_symlink("gone.txt", temp_.path() / "D" / "DANGLE.TXT");
  Search({"D\\"});
  ASSERT_TRUE(Discover()) << failure_;
  EXPECT_EQ(CrLf({Added("LINK.TXT"), Added("PLAIN.TXT")}), Summary());
}

TEST_F(DiscoverNewFilesTest, EmptySearchListAddsNothing) {
  MakeFile("A.TXT", 1);
  ASSERT_TRUE(Discover()) << failure_;
  EXPECT_EQ(0, counters_.values().added);
  EXPECT_EQ("", Summary());
  EXPECT_TRUE(Records().empty());
}

TEST_F(DiscoverNewFilesTest, WithNothingWrittenTheFirstFileMetIsAdded) {
  MakeFile("D1/X.TXT", 1);
  MakeFile("D2/X.TXT", 2);
  MakeFile("D2/Y.TXT", 3);
  Search({"D1/", "D2/"});
  ASSERT_TRUE(Discover()) << failure_;
  EXPECT_EQ(CrLf({Added("X.TXT"), Added("Y.TXT")}), Summary());
  std::vector<std::string> records = Records();
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ(Head("X.TXT", "1", "19910203"), records[0].substr(0, 30));
}

TEST_F(DiscoverNewFilesTest, FailedWriteStopsAfterTheAddedLine) {
  MakeFile("D/BIG.DAT", 1000000000);  // sparse; too wide for the size field
  MakeFile("D/LATER.TXT", 1);
  Search({"D/"});
  EXPECT_FALSE(Discover());
  EXPECT_EQ("Size of BIG.DAT does not fit the 9-digit size field", failure_);
  EXPECT_EQ(CrLf({Added("BIG.DAT")}), Summary());
  EXPECT_EQ(1, counters_.values().added);
  EXPECT_EQ(0, counters_.values().totalPlaced);
}

}  // namespace
}  // namespace talvern
