// Runs the built binary on the example with files whose names the disk
// holds in UTF-8, as a DOS archive copied to Linux has them, beside names
// in code page 437 bytes, and checks the database and summary it writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kHeaderSize = 385;
constexpr std::size_t kRecordSize = 447;

// One record of a database in the standard layout, split into the fields
// a test looks at.
struct Record {
  std::string name;  // 12 characters, padded
  std::string size;  // 9 characters, right-aligned
  std::string date;  // YYYYMMDD
  std::string description;
  std::string code;
};

std::vector<Record> Records(const std::string& database) {
  std::vector<Record> records;
  for (std::size_t at = kHeaderSize; at + kRecordSize <= database.size(); at += kRecordSize) {
    std::string record = database.substr(at, kRecordSize);
    records.push_back({record.substr(1, 12), record.substr(13, 9), record.substr(22, 8),
                       record.substr(30, 43), record.substr(73, 3)});
  }
  return records;
}

// Puts `line` above the first line of the example's catalog: the catalog's
// first entry, so its record is the last before the added ones.
void AddCatalogLine(const fs::path& folder, const std::string& line) {
  const fs::path catalog = folder / "CATALOG.QEL";
  WriteFile(catalog, line + "\r\n" + ReadFile(catalog));
}

// The catalog says M\x9ALLER.TXT in code page 437; the disk holds the file
// as MÜLLER.TXT in UTF-8. The entry is verified and keeps its description;
// nothing is removed or added for it.
TEST(Utf8Names, ACatalogNameFindsItsFileHeldInUtf8) {
  ScopedTempDir dir;
  fs::path folder = PrepareExample(dir);
  AddCatalogLine(
      folder, CatalogLine("M\x9ALLER.TXT", "2048", "03-15-91", ' ', "Letters of M\x81ller", "TXT"));
  MakeFile(folder / "files" / "M\u00DCLLER.TXT", 2048, CalendarDate{1991, 3, 15});

  ShellResult run = RunTalvern(folder);
  ASSERT_EQ(0, run.exitCode) << run.out << run.err;
  EXPECT_EQ("", run.err);
  EXPECT_EQ(ExampleSummary({"README.TXT", "TYPESQ.COM", "UU.LBR", "VLU108.ARC"}, 11),
            ReadFile(folder / "TALVERN.SUM"));

  std::vector<Record> records = Records(ReadFile(folder / "TALVERN.DBF"));
  ASSERT_EQ(16u, records.size());
  const Record& muller = records[11];
  EXPECT_EQ("\x4D\x9A\x4C\x4C\x45\x52\x2E\x54\x58\x54  ", muller.name);
  EXPECT_EQ("     2048", muller.size);
  EXPECT_EQ("19910315", muller.date);
  EXPECT_EQ(Padded("Letters of M\x81ller", 43), muller.description);
  EXPECT_EQ("TXT", muller.code);
}

// Discovery sees names in code page 437: a UTF-8 name of 12 characters (20
// bytes) is added under its code page 437 bytes, one with a character code
// page 437 lacks is left out, names held in code page 437 bytes work as
// they always did, and of a name held both ways the code page 437 bytes
// win.
TEST(Utf8Names, DiscoveryAddsNamesInCodePage437) {
  ScopedTempDir dir;
  fs::path folder = PrepareExample(dir);
  AddCatalogLine(folder,
                 CatalogLine("CAF\x90.TXT", "512", "02-03-92", ' ', "Held in 437 bytes", "TXT"));
  const CalendarDate kDay{1993, 5, 6};
  MakeFile(folder / "files" / "CAF\x90.TXT", 512, CalendarDate{1992, 2, 3});
  MakeFile(folder / "files" / "\u00C4\u00D6\u00DC\u00C4\u00D6\u00DC\u00C4\u00D6.TXT", 100, kDay);
  MakeFile(folder / "files" / "\u0141\u00D3D\u0179.TXT", 200, kDay);
  MakeFile(folder / "archive" / "NA\x8BVE.TXT", 300, kDay);
  MakeFile(folder / "archive" / "D\x9ASE.TXT", 111, kDay);
  MakeFile(folder / "archive" / "D\u00DCSE.TXT", 222, kDay);

  ShellResult run = RunTalvern(folder);
  ASSERT_EQ(0, run.exitCode) << run.out << run.err;
  EXPECT_EQ("", run.err);
  const std::string kAe = "\x8E\x99\x9A\x8E\x99\x9A\x8E\x99.TXT";
  EXPECT_EQ(ExampleSummary({"README.TXT", "TYPESQ.COM", "UU.LBR", kAe, "D\x9ASE.TXT",
                            "NA\x8BVE.TXT", "VLU108.ARC"},
                           11),
            ReadFile(folder / "TALVERN.SUM"));

  std::vector<Record> records = Records(ReadFile(folder / "TALVERN.DBF"));
  ASSERT_EQ(19u, records.size());
  EXPECT_EQ("CAF\x90.TXT    ", records[11].name);
  EXPECT_EQ("      512", records[11].size);
  EXPECT_EQ(Padded("Held in 437 bytes", 43), records[11].description);
  struct Added {
    std::size_t record;
    std::string name;
    const char* size;
  };
  const Added kAdded[] = {
      {15, kAe, "      100"},
      {16, "D\x9ASE.TXT", "      111"},
      {17, "NA\x8BVE.TXT", "      300"},
  };
  for (const Added& a : kAdded) {
    const Record& record = records[a.record];
    EXPECT_EQ(Padded(a.name, 12), record.name) << a.record;
    EXPECT_EQ(a.size, record.size) << a.record;
    EXPECT_EQ("19930506", record.date) << a.record;
    EXPECT_EQ(Padded("Found on disk, not yet described>", 43), record.description) << a.record;
    EXPECT_EQ("CMP", record.code) << a.record;
  }
}

}  // namespace
}  // namespace talvern
