#include "search/name_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

NameKey KeyOf(const std::string& name) {
  NameKey key{};
  EXPECT_TRUE(MakeNameKey(name, &key)) << name;
  return key;
}

// Three folders of some thousands of names each, added one by one so that
// the table grows between them, with names shared by two or three folders
// and a pair in one folder that upper-cases alike: every look-up, ranked
// look-up and mark agrees with a plain map of what each folder holds, for
// every name and for names no folder holds.
TEST(NameTable, AgreesWithEachFolderAcrossGrowthSharedNamesAndCaseTwins) {
  ScopedTempDir dir;
  constexpr int kFolders = 3;
  constexpr int kNames = 4000;
  // Upper-cased name -> the folders (by place) holding it.
  std::map<std::string, std::set<int>> holders;
  std::vector<std::unique_ptr<FolderListing>> listings;
  for (int f = 0; f < kFolders; ++f) {
    const fs::path folder = dir.path() / ("D" + std::to_string(f));
    fs::create_directory(folder);
    for (int i = 0; i < kNames; ++i) {
      // Folder f holds the names i with i % (f + 2) != 0, so some names are
      // in one folder, some in two, some in all three.
      if (i % (f + 2) == 0) {
        continue;
      }
      const std::string name = "F" + std::to_string(i) + ".DAT";
      WriteFile(folder / name, "");
      holders[name].insert(f);
    }
  }
  // Lower-case names in the first folder, upper-case in the second: the
  // first folder's files keep what its listing held of their names until
  // the table took them, and are linked as any others.
  for (int k = 0; k < 50; ++k) {
    WriteFile(dir.path() / "D0" / ("l" + std::to_string(k) + ".dat"), "");
    WriteFile(dir.path() / "D1" / ("L" + std::to_string(k) + ".DAT"), "");
    holders["L" + std::to_string(k) + ".DAT"] = {0, 1};
  }
  // Pairs of case twins in the last folder, half of them also in the
  // first: the lower-case one comes second in byte order, so the
  // upper-case file is the one seen, whichever order the folder gives.
  constexpr int kTwins = 20;
  for (int k = 0; k < kTwins; ++k) {
    const std::string name = "T" + std::to_string(k) + ".TXT";
    WriteFile(dir.path() / "D2" / name, "upper");
    WriteFile(dir.path() / "D2" / ("t" + std::to_string(k) + ".txt"), "lower case");
    holders[name].insert(2);
    if (k % 2 == 0) {
      WriteFile(dir.path() / "D0" / name, "");
      holders[name].insert(0);
    }
  }

  NameTable table;
  for (int f = 0; f < kFolders; ++f) {
    listings.push_back(std::make_unique<FolderListing>());
    ASSERT_EQ(0, listings.back()->Read((dir.path() / ("D" + std::to_string(f))).string()));
    table.Add(listings.back().get());
  }

  // Each folder ranked by its place, and the middle one left out.
  const std::vector<std::uint32_t> allRanked = {0, 1, 2};
  const std::vector<std::uint32_t> middleLeftOut = {0, NameTable::kUnranked, 1};
  for (const auto& [name, folders] : holders) {
    SCOPED_TRACE(name);
    const NameKey key = KeyOf(name);
    for (int f = 0; f < kFolders; ++f) {
      ListedFile* file = table.Find(*listings[f], key);
      ASSERT_EQ(folders.count(f) == 1, file != nullptr) << "folder " << f;
      if (file != nullptr) {
        EXPECT_EQ(name, file->Name());
        EXPECT_FALSE(file->hidden);
      }
    }
    std::uint32_t rank = 0;
    ListedFile* first = table.FindRanked(key, allRanked, &rank);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(static_cast<std::uint32_t>(*folders.begin()), rank);
    EXPECT_EQ(table.Find(*listings[*folders.begin()], key), first);
    ListedFile* ranked = table.FindRanked(key, middleLeftOut, &rank);
    const bool outsideMiddle = folders.count(0) == 1 || folders.count(2) == 1;
    EXPECT_EQ(outsideMiddle, ranked != nullptr);
  }
  for (int k = 0; k < kTwins; ++k) {
    ListedFile* twin = table.Find(*listings[2], KeyOf("t" + std::to_string(k) + ".txt"));
    ASSERT_NE(nullptr, twin) << k;
    EXPECT_EQ(5u, twin->size) << k;
  }

  for (const char* absent : {"F0.DAT", "NOWHERE.TXT", "F4000.DAT", "T1"}) {
    SCOPED_TRACE(absent);
    const NameKey key = KeyOf(absent);
    std::uint32_t rank = 0;
    EXPECT_EQ(nullptr, table.FindRanked(key, allRanked, &rank));
    EXPECT_EQ(NameTable::kUnranked, rank);
    for (const auto& listing : listings) {
      EXPECT_EQ(nullptr, table.Find(*listing, key));
    }
  }

  // Marking every other name marks it in each folder holding it, and no
  // other file.
  std::set<std::string> marked;
  bool odd = false;
  for (const auto& [name, folders] : holders) {
    if ((odd = !odd)) {
      table.Mark(KeyOf(name));
      marked.insert(name);
    }
  }
  for (const auto& listing : listings) {
    for (std::size_t i = 0; i < listing->size(); ++i) {
      const ListedFile& file = (*listing)[i];
      if (!file.hidden) {
        EXPECT_EQ(marked.count(std::string(file.Name())) == 1, file.marked) << file.Name();
      }
    }
  }
}

// A listing that would take the table past its most files holds none and
// reads as a folder that cannot be listed, whose reason says why; the
// files taken in before it stay, and one that fits still comes in.
TEST(NameTable, AListingPastTheMostFilesIsRefusedAndHoldsNone) {
  ScopedTempDir dir;
  const std::vector<int> counts = {6, 5, 4};
  std::vector<std::unique_ptr<FolderListing>> listings;
  NameTable table(10);
  for (std::size_t f = 0; f < counts.size(); ++f) {
    const fs::path folder = dir.path() / ("D" + std::to_string(f));
    fs::create_directory(folder);
    for (int i = 0; i < counts[f]; ++i) {
      WriteFile(folder / ("F" + std::to_string(f) + "_" + std::to_string(i) + ".DAT"), "");
    }
    listings.push_back(std::make_unique<FolderListing>());
    ASSERT_EQ(0, listings.back()->Read(folder.string()));
    table.Add(listings.back().get());
  }
  EXPECT_EQ(0, listings[0]->error());
  EXPECT_EQ(EOVERFLOW, listings[1]->error());
  EXPECT_EQ("more files than 10 in the search folders together", listings[1]->failureSubject());
  EXPECT_EQ(0u, listings[1]->size());
  EXPECT_EQ(0, listings[2]->error());
  EXPECT_NE(nullptr, table.Find(*listings[0], KeyOf("F0_5.DAT")));
  EXPECT_EQ(nullptr, table.Find(*listings[1], KeyOf("F1_0.DAT")));
  EXPECT_NE(nullptr, table.Find(*listings[2], KeyOf("F2_3.DAT")));
}

// A name in a few folders and one in many: the ranked look-up that marks
// gives the lowest-ranked file and marks the name in every folder, and
// marks nothing when no folder holding it is looked in.
TEST(NameTable, FindRankedAndMarkMarksEveryFolderOfTheName) {
  ScopedTempDir dir;
  constexpr int kFolders = 7;
  std::vector<std::unique_ptr<FolderListing>> listings;
  NameTable table;
  for (int f = 0; f < kFolders; ++f) {
    const fs::path folder = dir.path() / ("D" + std::to_string(f));
    fs::create_directory(folder);
    WriteFile(folder / "MANY.TXT", "");
    if (f >= kFolders - 2) {
      WriteFile(folder / "FEW.TXT", "");
    }
    WriteFile(folder / ("ONLY" + std::to_string(f) + ".TXT"), "");
    listings.push_back(std::make_unique<FolderListing>());
    ASSERT_EQ(0, listings.back()->Read(folder.string()));
    table.Add(listings.back().get());
  }
  // Ranks by place: the folders backward, the first left out.
  std::vector<std::uint32_t> ranks;
  for (int f = 0; f < kFolders; ++f) {
    ranks.push_back(f == 0 ? NameTable::kUnranked : static_cast<std::uint32_t>(kFolders - f));
  }
  for (const char* name : {"MANY.TXT", "FEW.TXT"}) {
    SCOPED_TRACE(name);
    const NameKey key = KeyOf(name);
    std::uint32_t rank = 0;
    ListedFile* best = table.FindRankedAndMark(key, NameTable::KeyHash(key), ranks, &rank);
    EXPECT_EQ(table.Find(*listings[kFolders - 1], key), best);
    EXPECT_EQ(1u, rank);
    for (int f = 0; f < kFolders; ++f) {
      if (const ListedFile* file = table.Find(*listings[f], key); file != nullptr) {
        EXPECT_TRUE(file->marked) << "folder " << f;
      }
    }
  }
  const NameKey only = KeyOf("ONLY0.TXT");
  std::uint32_t rank = 0;
  EXPECT_EQ(nullptr, table.FindRankedAndMark(only, NameTable::KeyHash(only), ranks, &rank));
  EXPECT_EQ(NameTable::kUnranked, rank);
  EXPECT_FALSE(table.Find(*listings[0], only)->marked);
}

}  // namespace
}  // namespace talvern
