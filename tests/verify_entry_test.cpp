/*
 * Runs VerifyEntry on catalog entries against small folders of dated files and checks where its
 * result shows: in the entry, in the summary text and in the verified counter with its panel
 * field. A test sets definition_.searchList, builds an entry with Entry and passes it along with
 * context_. A file found in a listed folder gives the entry the disk's size and date, while a
 * missing one only clears `found`. With an empty search list the entry is taken as found without a
 * look at the disk.
 */
#include "reconcile/verify_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk/dates.h"
#include "model/catalog_entry.h"
#include "reconcile_fixture.h"

namespace talvern {
namespace {

class VerifyEntryTest : public ReconcileFixture {
 protected:
  // An entry as the catalog pass leaves it: the date parts as read, with
  // the year as its two digits, and their packed date.
  static CatalogEntry Entry(std::string name, double size, std::string dateText) {
    CatalogEntry entry;
    // The name must have at most 12 characters: for a longer one the unsigned subtraction wraps
    // round and append throws.
    entry.name = name.append(12 - name.size(), ' ');
    entry.size = size;
    entry.dateText = dateText;
    CalendarDate parts = ParseDate(dateText);
    entry.month = parts.month;
    entry.day = parts.day;
    entry.year = parts.year - 1900;
    entry.catalogDate = PackDate(entry.month, entry.day, entry.year);
    // No file in these tests has this date, so a number that was not set anew shows up, as does
    // one changed for a file that was not found.
    entry.dateNumber = 17760704;  // left by an earlier entry
    entry.offline = ' ';
    return entry;
  }

  // The five columns of the verified counter on the panel.
  std::string VerifiedField() const { return PanelField(18); }
};

TEST_F(VerifyEntryTest, FirstDirectoryHoldingTheFileWinsAndMissingOnesArePassedOver) {
  MakeFile("D1/A.TXT", 100, {1988, 1, 5});
  MakeFile("D2/A.TXT", 200, {1990, 2, 2});
  MakeFile("D2/B.TXT", 300, {1991, 3, 3});
  // NOPE does not exist and must not end the search. D1 and D2 both hold A.TXT with different
  // facts, so the entry shows which was read; B.TXT is reached only through d2, written in the
  // other case than the folder.
  definition_.searchList = {"NOPE\\", "D1\\", "d2\\"};

  CatalogEntry a = Entry("A.TXT", 100, "01-05-88");
  VerifyEntry(context_, &a);
  EXPECT_TRUE(a.found);
  EXPECT_EQ(100, a.size);
  EXPECT_EQ(19880105, a.dateNumber);

  CatalogEntry b = Entry("B.TXT", 300, "03-03-91");
  VerifyEntry(context_, &b);
  EXPECT_TRUE(b.found);
  EXPECT_EQ(19910303, b.dateNumber);

  EXPECT_EQ(2, counters_.values().verified);
  EXPECT_EQ("    2", VerifiedField());
  // Size and date agree with the first file found, so nothing is adjusted. Had D2 been read for
  // A.TXT, its 200 bytes and 1990 date would have left two lines here.
  EXPECT_EQ("", Summary());
}

TEST_F(VerifyEntryTest, DateAndSizeAreComparedWithTheDisk) {
  struct Case {
    std::string name;
    double catalogSize;
    std::string catalogDate;
    std::uintmax_t diskSize;
    int year, month, day;
    std::string lines;  // written to the summary, CR LF ended
    std::string dateTextAfter;
  };
  // Fills a five-character name such as A.TXT to the 12 columns that names take in the summary.
  const std::string pad7(7, ' ');
  // An adjusted date is written with slashes, and only when the dates differ. So Y2027.TXT gets a
  // line although its digits look the same: the catalog's 27 means 1927.
  const std::vector<Case> kCases = {
      // Equal, though the separators differ: no line.
      {"SAME.TXT", 1234, "01-05-88", 1234, 1988, 1, 5, "", "01-05-88"},
      // Both differ: the date line comes first.
      {"A.TXT", 800, "01-05-88", 960, 1989, 2, 3,
       CrLf({"+ Error A.TXT" + pad7 + " date was 01-05-88 but adjusted to 02/03/89",
             "+ Error A.TXT" + pad7 + " size was      800 but adjusted to      960"}),
       "02/03/89"},
      {"B.TXT", 69999, "06-07-95", 70000, 1995, 6, 7,
       CrLf({"+ Error B.TXT" + pad7 + " size was    69999 but adjusted to    70000"}), "06-07-95"},
      {"NINE.DAT", 100, "06-07-95", 123456789, 1995, 6, 7,
       CrLf({"+ Error NINE.DAT     size was      100 but adjusted to %123456789"}), "06-07-95"},
      // Catalog years stand for 1900-1999: a file of 2000 on always differs,
      // and 2030 must not pass for 1902 although both pack alike.
      {"Y2K.TXT", 5, "01-05-00", 5, 2000, 1, 5,
       CrLf({"+ Error Y2K.TXT      date was 01-05-00 but adjusted to 01/05/00"}), "01/05/00"},
      {"Y2030.TXT", 5, "03-04-02", 5, 2030, 3, 4,
       CrLf({"+ Error Y2030.TXT    date was 03-04-02 but adjusted to 03/04/30"}), "03/04/30"},
      {"Y2027.TXT", 5, "12-31-27", 5, 2027, 12, 31,
       CrLf({"+ Error Y2027.TXT    date was 12-31-27 but adjusted to 12/31/27"}), "12/31/27"},
  };
  definition_.searchList = {"DISK/"};
  for (const Case& c : kCases) {
    MakeFile("DISK/" + c.name, c.diskSize, {c.year, c.month, c.day});
  }

  // The lines gather in the order of the cases, as the entries are verified one after another into
  // the same summary.
  std::string expected;
  for (const Case& c : kCases) {
    CatalogEntry entry = Entry(c.name, c.catalogSize, c.catalogDate);
    VerifyEntry(context_, &entry);
    expected += c.lines;
    EXPECT_TRUE(entry.found) << c.name;
    EXPECT_EQ(static_cast<double>(c.diskSize), entry.size) << c.name;
    EXPECT_EQ(c.dateTextAfter, entry.dateText) << c.name;
    EXPECT_EQ(DateNumber(c.month, c.day, c.year), entry.dateNumber) << c.name;
    // Entry left the year as two digits, such as 88; after the check it is the file's full year,
    // even where the date was equal.
    EXPECT_EQ(c.year, entry.year) << c.name;
    EXPECT_EQ(c.month, entry.month) << c.name;
    EXPECT_EQ(c.day, entry.day) << c.name;
  }
  EXPECT_EQ(static_cast<std::int64_t>(kCases.size()), counters_.values().verified);
  EXPECT_EQ("    7", VerifiedField());

  std::string summary = Summary();
  EXPECT_EQ(expected, summary);
  // 63 characters per line, 65 with a nine-digit size.
  size_t lineStart = 0;
  for (size_t end; (end = summary.find("\r\n", lineStart)) != std::string::npos;
       lineStart = end + 2) {
    std::string line = summary.substr(lineStart, end - lineStart);
    // A size has eight columns. Nine digits do not fit and are written in full behind a %, ten
    // columns in all, which makes the line two longer.
    EXPECT_EQ(line.find('%') == std::string::npos ? 63u : 65u, line.size()) << line;
  }
}

TEST_F(VerifyEntryTest, CatalogTextNeverLooksBeyondTheNameInTheFolder) {
  MakeFile("D1/A.TXT", 10, {1988, 1, 5});
  MakeFile("D1/SUB/IN.TXT", 10, {1988, 1, 5});
  MakeFile("OUT.TXT", 10, {1988, 1, 5});
  definition_.searchList = {"D1\\"};
  // Wildcards must count as plain characters, and neither slash may lead down into SUB or up to
  // OUT.TXT, though those files exist. AA.TXT and A.TX are near misses of A.TXT.
  for (std::string name : {"*.*", "A.*", "?.TXT", "A.TX?", "SUB/IN.TXT", "SUB\\IN.TXT",
                           "../OUT.TXT", "..\\OUT.TXT", "AA.TXT", "A.TX"}) {
    CatalogEntry entry = Entry(name, 10, "01-05-88");
    CatalogEntry before = entry;
    // Set beforehand so that the check below proves VerifyEntry clears it rather than leaving it
    // alone.
    entry.found = true;
    VerifyEntry(context_, &entry);
    EXPECT_FALSE(entry.found) << name;
    // Nothing else changes.
    EXPECT_EQ(before.size, entry.size) << name;
    EXPECT_EQ(before.dateText, entry.dateText) << name;
    EXPECT_EQ(before.dateNumber, entry.dateNumber) << name;
    EXPECT_EQ(before.year, entry.year) << name;
  }
  EXPECT_EQ(0, counters_.values().verified);
  EXPECT_EQ("    0", VerifiedField());
  EXPECT_EQ("", Summary());
}

TEST_F(VerifyEntryTest, EmptySearchListFindsEveryEntryFromItsOwnDate) {
  // This file differs from the entry in size and date, so any look at the disk would show in the
  // values below.
  MakeFile("A.TXT", 999, {1999, 9, 9});
  CatalogEntry entry = Entry("A.TXT", 10, "01-05-88");
  entry.found = false;
  VerifyEntry(context_, &entry);
  EXPECT_TRUE(entry.found);
  EXPECT_EQ(19880105, entry.dateNumber);
  // The two-digit 88 still becomes the full year, as it does for a file found on disk.
  EXPECT_EQ(1988, entry.year);
  EXPECT_EQ(1, entry.month);
  EXPECT_EQ(5, entry.day);
  EXPECT_EQ(10, entry.size);
  EXPECT_EQ("01-05-88", entry.dateText);
  // Found this way, the entry does not count as verified.
  EXPECT_EQ(0, counters_.values().verified);
  EXPECT_EQ("    0", VerifiedField());
  EXPECT_EQ("", Summary());
}

}  // namespace
}  // namespace talvern
