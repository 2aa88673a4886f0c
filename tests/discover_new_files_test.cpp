#include "reconcile/discover_new_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "definition/exclusion_list.h"
#include "files/same_file.h"
#include "model/catalog_entry.h"
#include "reconcile/reconcile_entry.h"
#include "reconcile_fixture.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

class DiscoverNewFilesTest : public ReconcileFixture {
 protected:
  DiscoverNewFilesTest() {
    definition_.defaultDescription = Padded("Added by the run", 43);
    definition_.defaultCode = "NEW";
  }

  // Sets the search list and lists its folders, as the run does before the
  // first record is written.
  void Search(std::vector<std::string> prefixes) {
    definition_.searchList = std::move(prefixes);
    for (const std::string& prefix : definition_.searchList) {
      (void)search_.List(prefix);
    }
  }

  // Reconciles the catalog entry `name`, as the pass does before
  // discovery; offline when `offline` is set.
  OutcomeKind Pass(const std::string& name, bool offline = false) {
    Outcome outcome;
    outcome.entry.name = Padded(name, 12);
    outcome.entry.offline = offline;
    search_.UseList(definition_.searchList);
    ReconcileEntry(definition_, search_, &outcome);
    return outcome.kind;
  }

  // Discovery with an `add` that keeps each outcome; it fails at the name
  // `failAt`.
  Status Discover(const std::string& failAt = "", StopFlag stop = {},
                  const ExclusionList* exclusions = nullptr) {
    return DiscoverNewFiles(
        definition_, search_, stop,
        [&](const Outcome& outcome) -> Status {
          added_.push_back(outcome);
          if (outcome.entry.name == Padded(failAt, 12)) {
            return OutputError("no room");
          }
          return Status();
        },
        exclusions);
  }

  std::vector<std::string> AddedNames() const {
    std::vector<std::string> names;
    for (const Outcome& outcome : added_) {
      names.push_back(outcome.entry.name);
    }
    return names;
  }

  std::vector<Outcome> added_;
};

TEST_F(DiscoverNewFilesTest, AddsWhatNoRecordNamesOnceFromTheFirstFolder) {
  MakeFile("D1/NEW1.TXT", 100, {1993, 4, 5});
  MakeFile("D1/A.TXT", 1);
  MakeFile("D1/AA.TXT", 70000, {2030, 3, 4});
  MakeFile("D2/CAT2.TXT", 1);
  MakeFile("D2/NEW2.TXT", 200);
  MakeFile("D3/new1.txt", 300);  // known by then: added from D1
  MakeFile("D3/CAT2.TXT", 1);
  Search({"D1\\", "MISSING\\", "d2/", "D3\\"});
  // Kept by the pass before: found on disk, and offline.
  ASSERT_EQ(OutcomeKind::kVerified, Pass("CAT2.TXT"));
  ASSERT_EQ(OutcomeKind::kOffline, Pass("A.TXT", true));

  ASSERT_TRUE(Discover().ok());
  EXPECT_EQ((std::vector<std::string>{Padded("AA.TXT", 12), Padded("NEW1.TXT", 12),
                                      Padded("NEW2.TXT", 12)}),
            AddedNames());
  // An added file: disk name, size and date, the default description and
  // code, no extended lines and no offline mark.
  const CatalogEntry& aa = added_[0].entry;
  EXPECT_EQ(OutcomeKind::kAdded, added_[0].kind);
  EXPECT_EQ(70000, aa.size);
  EXPECT_EQ(2030, aa.date.year);
  EXPECT_EQ(3, aa.date.month);
  EXPECT_EQ(4, aa.date.day);
  EXPECT_EQ("03/04/30", aa.dateText);
  EXPECT_EQ(definition_.defaultDescription, aa.description);
  EXPECT_EQ("NEW", aa.code);
  EXPECT_TRUE(aa.extendedLines.empty());
  EXPECT_FALSE(aa.offline);
  EXPECT_EQ(100, added_[1].entry.size);
  EXPECT_EQ(200, added_[2].entry.size);
}

// A dropped entry makes no name known: looked for as AAB.TXT after the
// prefix's "A", AB.TXT is missing, and its file is added. A folder named
// twice gives its files once.
TEST_F(DiscoverNewFilesTest, ADroppedNameIsAddedAndAFolderNamedTwiceGivesItsFilesOnce) {
  MakeFile("D/AB.TXT", 1);
  MakeFile("D/B.TXT", 1);
  MakeFile("E/X.TXT", 1);
  Search({"D\\A", "E\\", "e/"});
  ASSERT_EQ(OutcomeKind::kMissing, Pass("AB.TXT"));
  ASSERT_TRUE(Discover().ok());
  EXPECT_EQ((std::vector<std::string>{Padded("AB.TXT", 12), Padded("X.TXT", 12)}), AddedNames());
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
  ASSERT_TRUE(Discover().ok());
  EXPECT_EQ((std::vector<std::string>{Padded("LINK.TXT", 12), Padded("PLAIN.TXT", 12)}),
            AddedNames());
}

TEST_F(DiscoverNewFilesTest, EmptySearchListAddsNothing) {
  MakeFile("A.TXT", 1);
  ASSERT_TRUE(Discover().ok());
  EXPECT_TRUE(added_.empty());
}

TEST_F(DiscoverNewFilesTest, AFailedAddOrAStopEndsTheWalk) {
  MakeFile("D/BIG.DAT", 1);
  MakeFile("D/LATER.TXT", 1);
  Search({"D/"});
  Status failed = Discover("BIG.DAT");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ("no room", failed.error().text);
  EXPECT_EQ(1u, added_.size());

  added_.clear();
  StopSignal signal{SIGTERM};
  Status stopped = Discover("", StopFlag(&signal));
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(ErrorKind::kStopped, stopped.error().kind);
  EXPECT_EQ(SIGTERM, stopped.error().signal);
  EXPECT_TRUE(added_.empty());
}

// What is kept out is passed by without being made known: the name in a
// later folder that no pattern of its own keeps out is added from there.
// The files watched for are left out under any name (a hard link too),
// while a catalog entry naming one is verified as any other.
TEST_F(DiscoverNewFilesTest, LeavesOutWhatIsExcludedAndTheRunsOwnFiles) {
  MakeFile("D1/INDEX.TXT", 1);
  MakeFile("D1/OLD1.ARC", 2);
  MakeFile("D1/KEEP.TXT", 3);
  MakeFile("D1/OWN.SUM", 4);
  MakeFile("D2/OLD2.ARC", 5);
  MakeFile("D2/index.txt", 6);
  MakeFile("D2/LISTED.DEF", 7);
  fs::create_hard_link(temp_.path() / "D1/OWN.SUM", temp_.path() / "D2/LINK.TXT");
  search_.WatchFor(
      {*IdentityOf(temp_.path() / "D1/OWN.SUM"), *IdentityOf(temp_.path() / "D2/LISTED.DEF")});
  Search({"D1\\", "D2\\"});
  ASSERT_EQ(OutcomeKind::kVerified, Pass("LISTED.DEF"));
  ExclusionList exclusions;
  const std::vector<std::string> patterns{"d1/INDEX.*", "OLD?.ARC"};
  ASSERT_EQ("ok", TextOf(exclusions.Read(files_, patterns, definition_.searchList)));
  ASSERT_EQ("ok", TextOf(Discover("", {}, &exclusions)));
  const std::vector<std::string> expected{Padded("KEEP.TXT", 12), Padded("INDEX.TXT", 12)};
  EXPECT_EQ(expected, AddedNames());
  // Each added file tells the place of its folder in the search list.
  ASSERT_EQ(2u, added_.size());
  EXPECT_EQ(0u, added_[0].folder);
  EXPECT_EQ(1u, added_[1].folder);
}

}  // namespace
}  // namespace talvern
