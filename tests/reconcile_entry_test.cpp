/*
 * Puts files of known size and date on disk, hands ReconcileEntry a catalog entry and checks the
 * outcome it fills in. A found file gives the entry its size and date, and the catalog's own date
 * text and size are set aside in the outcome where they differed. Entries that are offline,
 * missing or without a search list keep what the catalog said. The search must be given the
 * definition's list before an entry is reconciled.
 */
#include "reconcile/reconcile_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/catalog_dates.h"
#include "model/catalog_entry.h"
#include "reconcile_fixture.h"

namespace talvern {
namespace {

class ReconcileEntryTest : public ReconcileFixture {
 protected:
  // An entry as the catalog reader gives it, its date columns read both
  // ways.
  static CatalogEntry Entry(std::string name, double size, std::string dateText) {
    CatalogEntry entry;
    // Names are padded with blanks to 12 columns. A longer name must not be passed: the
    // subtraction is unsigned and would ask for a huge count.
    entry.name = name.append(12 - name.size(), ' ');
    entry.size = size;
    ReadCatalogDates(dateText, &entry.catalogDate, &entry.date);
    entry.dateText = dateText;
    return entry;
  }

  Outcome Reconcile(CatalogEntry entry) {
    Outcome outcome;
    outcome.entry = std::move(entry);
    // Set on each call, because tests change definition_.searchList between calls.
    search_.UseList(definition_.searchList);
    ReconcileEntry(definition_, search_, &outcome);
    return outcome;
  }
};

void ExpectDate(CalendarDate expected, CalendarDate date, const std::string& what) {
  EXPECT_EQ(expected.year, date.year) << what;
  EXPECT_EQ(expected.month, date.month) << what;
  EXPECT_EQ(expected.day, date.day) << what;
}

TEST_F(ReconcileEntryTest, FirstFolderHoldingTheFileWinsAndMissingOnesArePassedOver) {
  MakeFile("D1/A.TXT", 100, {1988, 1, 5});
  MakeFile("D2/A.TXT", 200, {1990, 2, 2});
  MakeFile("D2/B.TXT", 300, {1991, 3, 3});
  // The list mixes a folder that does not exist, one written as on disk and one in lower case that
  // must still find D2. A.TXT lies in both folders, so a wrong choice would show as size 200 and a
  // date of 1990.
  definition_.searchList = {"NOPE\\", "D1\\", "d2\\"};

  Outcome a = Reconcile(Entry("A.TXT", 100, "01-05-88"));
  EXPECT_EQ(OutcomeKind::kVerified, a.kind);
  EXPECT_EQ(100, a.entry.size);
  ExpectDate({1988, 1, 5}, a.entry.date, "A");
  EXPECT_FALSE(a.catalogDateText || a.catalogSize);

  Outcome b = Reconcile(Entry("B.TXT", 300, "03-03-91"));
  EXPECT_EQ(OutcomeKind::kVerified, b.kind);
  ExpectDate({1991, 3, 3}, b.entry.date, "B");

  EXPECT_EQ(OutcomeKind::kMissing, Reconcile(Entry("C.TXT", 1, "03-03-91")).kind);
}

TEST_F(ReconcileEntryTest, DateAndSizeAreComparedWithTheDisk) {
  struct Case {
    std::string name;
    double catalogSize;
    std::string catalogDate;
    std::uintmax_t diskSize;
    CalendarDate disk;
    bool dateAdjusted;
    std::string dateTextAfter;
  };
  // In the A.TXT row the disk wins on both counts: the entry ends with 960 and "02/03/89", and the
  // outcome keeps 800 and "01-05-88". A date that agrees leaves the text as it was, separators and
  // blanks included, even when the size changes, as for B.TXT. Y2080.TXT is adjusted although its
  // digits stay the same, because 80 in the catalog means 1980.
  const std::vector<Case> kCases = {
      // Equal, though the separators differ.
      {"SAME.TXT", 1234, "01-05-88", 1234, {1988, 1, 5}, false, "01-05-88"},
      {"A.TXT", 800, "01-05-88", 960, {1989, 2, 3}, true, "02/03/89"},
      {"B.TXT", 69999, "06-07-95", 70000, {1995, 6, 7}, false, "06-07-95"},
      // The parts are read as numbers: " 1" and "1 " are month 1.
      {"BLANKS.TXT", 5, " 1-5 -88", 5, {1988, 1, 5}, false, " 1-5 -88"},
      // Two digits stand for 1980-2079: a file of 2004 dated 04 is the same
      // day, one of 2030 is not that of 02, nor one of 1904 of 04.
      {"Y2004.TXT", 5, "01-17-04", 5, {2004, 1, 17}, false, "01-17-04"},
      {"Y2030.TXT", 5, "03-04-02", 5, {2030, 3, 4}, true, "03/04/30"},
      {"Y2079.TXT", 5, "12-31-79", 5, {2079, 12, 31}, false, "12-31-79"},
      {"Y2080.TXT", 5, "12-31-80", 5, {2080, 12, 31}, true, "12/31/80"},
      // Month and day compare as the packed dates held them: 17 is month 1.
      {"FOLD.TXT", 5, "17-05-88", 5, {1988, 1, 5}, false, "17-05-88"},
  };
  definition_.searchList = {"DISK/"};
  // All files are made before the first entry is reconciled, so each case meets the same folder.
  for (const Case& c : kCases) {
    MakeFile("DISK/" + c.name, c.diskSize, c.disk);
  }
  for (const Case& c : kCases) {
    Outcome outcome = Reconcile(Entry(c.name, c.catalogSize, c.catalogDate));
    EXPECT_EQ(OutcomeKind::kVerified, outcome.kind) << c.name;
    EXPECT_EQ(static_cast<double>(c.diskSize), outcome.entry.size) << c.name;
    EXPECT_EQ(c.dateTextAfter, outcome.entry.dateText) << c.name;
    ExpectDate(c.disk, outcome.entry.date, c.name);
    EXPECT_EQ(c.dateAdjusted, outcome.catalogDateText.has_value()) << c.name;
    if (outcome.catalogDateText) {
      EXPECT_EQ(c.catalogDate, *outcome.catalogDateText) << c.name;
    }
    EXPECT_EQ(c.catalogSize != c.diskSize, outcome.catalogSize.has_value()) << c.name;
    if (outcome.catalogSize) {
      EXPECT_EQ(c.catalogSize, *outcome.catalogSize) << c.name;
    }
  }
}

TEST_F(ReconcileEntryTest, CatalogTextNeverLooksBeyondTheNameInTheFolder) {
  MakeFile("D1/A.TXT", 10, {1988, 1, 5});
  MakeFile("D1/SUB/IN.TXT", 10, {1988, 1, 5});
  MakeFile("OUT.TXT", 10, {1988, 1, 5});
  definition_.searchList = {"D1\\"};
  // Except for the last two, each name would reach an existing file if it were taken as a pattern
  // or a path: "A.*" would match A.TXT, and "../OUT.TXT" leads from D1 to a file that is there.
  // The last two are one letter off. A missing entry keeps its size and date text.
  for (std::string name : {"*.*", "A.*", "?.TXT", "A.TX?", "SUB/IN.TXT", "SUB\\IN.TXT",
                           "../OUT.TXT", "..\\OUT.TXT", "AA.TXT", "A.TX"}) {
    Outcome outcome = Reconcile(Entry(name, 10, "01-05-88"));
    EXPECT_EQ(OutcomeKind::kMissing, outcome.kind) << name;
    EXPECT_EQ(10, outcome.entry.size) << name;
    EXPECT_EQ("01-05-88", outcome.entry.dateText) << name;
  }
}

TEST_F(ReconcileEntryTest, EntriesNotLookedForAreDatedByTheirOwnText) {
  // The file differs from the entry in size and year, so an entry wrongly filled from the disk
  // would show 999 or 1999.
  MakeFile("A.TXT", 999, {1999, 9, 9});
  CatalogEntry offline = Entry("A.TXT", 10, "1 -05-88");
  offline.offline = true;
  definition_.searchList = {""};
  Outcome kept = Reconcile(offline);
  EXPECT_EQ(OutcomeKind::kOffline, kept.kind);
  // Column by column, a non-digit as 0: month 10, unlike the comparison.
  ExpectDate({1988, 10, 5}, kept.entry.date, "offline");
  EXPECT_EQ(10, kept.entry.size);

  // With no folder to look in, the entry counts as unverified, not as missing.
  definition_.searchList.clear();
  Outcome unverified = Reconcile(Entry("A.TXT", 10, "01-05-88"));
  EXPECT_EQ(OutcomeKind::kUnverified, unverified.kind);
  ExpectDate({1988, 1, 5}, unverified.entry.date, "unverified");
  EXPECT_EQ(10, unverified.entry.size);
  EXPECT_EQ("01-05-88", unverified.entry.dateText);
}

// A pass reuses one outcome for every entry: nothing of the last entry's
// changes may stay.
TEST_F(ReconcileEntryTest, AReusedOutcomeKeepsNoChangesOfTheEntryBefore) {
  MakeFile("D/A.TXT", 10, {1988, 1, 5});
  MakeFile("D/B.TXT", 20, {1990, 2, 2});
  definition_.searchList = {"D/"};
  search_.UseList(definition_.searchList);
  Outcome outcome;
  outcome.entry = Entry("A.TXT", 11, "01-06-88");
  ReconcileEntry(definition_, search_, &outcome);
  // Both values must be set by the first entry, or finding them empty after the second would prove
  // nothing.
  ASSERT_TRUE(outcome.catalogDateText && outcome.catalogSize);
  // Just the entry is replaced; clearing the two optional values is left to ReconcileEntry. B.TXT
  // agrees with the disk in date and size, so neither has a reason to be set again.
  outcome.entry = Entry("B.TXT", 20, "02-02-90");
  ReconcileEntry(definition_, search_, &outcome);
  EXPECT_EQ(OutcomeKind::kVerified, outcome.kind);
  EXPECT_FALSE(outcome.catalogDateText.has_value());
  EXPECT_FALSE(outcome.catalogSize.has_value());
}

}  // namespace
}  // namespace talvern
