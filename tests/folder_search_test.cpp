#include "search/folder_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/text.h"
#include "dates/local_days.h"
#include "files/file_system.h"
#include "search/listing_pool.h"
#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

// Runs a test in a fixed time zone ten hours east of UTC, so that a date
// taken in UTC rather than local time shows.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    const char* old = std::getenv("TZ");
    hadOld_ = old != nullptr;
    if (hadOld_) {
      old_ = old;
    }
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (hadOld_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool hadOld_ = false;
  std::string old_;
};

std::string Name(const ListedFile& file) {
  std::string text(12, ' ');
  text.replace(0, file.Name().size(), file.Name());
  return text;
}

// The names UnknownFilesOf gives for `prefix`.
std::vector<std::string> Walk(FolderSearch& search, std::string_view prefix) {
  std::vector<std::string> names;
  for (const ListedFile* file : search.UnknownFilesOf(prefix)) {
    names.push_back(Name(*file));
  }
  return names;
}

// A folder F holding every kind of entry the search must tell apart, and a
// file X.TXT beside it.
class FolderSearchTest : public ::testing::Test {
 protected:
  FolderSearchTest() : files_(temp_.path()), search_(files_) {
    fs::path f = temp_.path() / "F";
    MakeFile(f / "UPPER.TXT", 10);
    MakeFile(f / "lower.txt", 11);
    MakeFile(f / "MiXed.Doc", 12);
    MakeFile(f / "NOEXT", 13);
    MakeFile(f / "ABCDEFGH.TXT", 14);
    MakeFile(f / "dup.txt", 16);
    MakeFile(f / "DUP.TXT", 15);
    MakeFile(f / "longfilename.txt", 17);
    MakeFile(f / ".hidden", 18);
    MakeFile(f / "a b.txt", 19);
    MakeFile(f / "two.dot.s", 20);
    MakeFile(f / "ABC.DEFG", 21);
    MakeFile(f / "A+B.TXT", 22);
    MakeFile(f / "ABCDEFGHI", 23);
    fs::create_directory(f / "SUBDIR");
    MakeFile(f / "SUBDIR" / "INNER.TXT", 24);
    fs::create_symlink("longfilename.txt", f / "link.txt");
    fs::create_symlink("missing.txt", f / "DANGLE.TXT");
    mkfifo((f / "PIPE").c_str(), 0600);
    MakeFile(temp_.path() / "X.TXT", 30);
  }

  // The file `name` in the folder of `prefix` alone.
  const ListedFile* Find(std::string_view prefix, std::string_view name) {
    const std::string prefixes[] = {std::string(prefix)};
    return search_.FindInList(prefixes, name);
  }

  ScopedTempDir temp_;
  FileSystem files_;
  FolderSearch search_;
};

TEST_F(FolderSearchTest, AllFilesGivesOrdinaryShortNamesSortedOnce) {
  std::vector<std::string> expected = {"ABCDEFGH.TXT", "DUP.TXT     ", "LINK.TXT    ",
                                       "LOWER.TXT   ", "MIXED.DOC   ", "NOEXT       ",
                                       "UPPER.TXT   "};
  EXPECT_EQ(expected, Walk(search_, "F\\"));
  // A link gives the file it points to.
  const ListedFile* link = Find("F\\", "LINK.TXT");
  ASSERT_NE(nullptr, link);
  EXPECT_EQ(17u, link->size);
}

TEST(ShortNameTest, NamePartExtensionAndBytesDecide) {
  struct Case {
    std::string_view name;
    bool isShort;
  };
  const Case kCases[] = {
      {"A", true},
      {"ABCDEFGH", true},
      {"ABCDEFGHI", false},
      {"A.B", true},
      {"A.BCD", true},
      {"ABCDEFGH.TXT", true},
      {"A.BCDE", false},
      {"ABCDEFGHI.TX", false},
      {"ABCDEFGH.TXTX", false},
      {"", false},
      {".", false},
      {".A", false},
      {"A.", false},
      {"A..B", false},
      {"A.B.C", false},
      {"AB.C.", false},
      {"A B", false},
      {"A*B.TXT", false},
      {"A|B", false},
      {"A\x01.TXT", false},
      {"A\x7F", false},
      {"\x80\xFF.TXT", true},
      {std::string_view("A\0B", 3), false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.isShort, IsShortName(c.name)) << c.name;
  }
}

TEST_F(FolderSearchTest, CatalogNamesAreLiteralAndStayInTheFolder) {
  struct Case {
    std::string_view prefix;
    std::string_view name;
    std::string_view found;
  };
  const Case kCases[] = {
      {"F\\", "UPPER.TXT   ", "UPPER.TXT   "},
      {"F\\", "upper.txt   ", "UPPER.TXT   "},
      {"f/", "LOWER.TXT   ", "LOWER.TXT   "},
      {"F\\", "MIXED.DOC   ", "MIXED.DOC   "},
      {"F\\", "ABCDEFGH.TXT", "ABCDEFGH.TXT"},
      {"F\\", "LINK.TXT    ", "LINK.TXT    "},
      {"", "X.TXT       ", "X.TXT       "},
      {"F\\UPP", "ER.TXT      ", "UPPER.TXT   "},
      {"F\\", "LONGFILE.TXT", ""},
      {"F\\", ".HIDDEN     ", ""},
      {"F\\", "SUBDIR      ", ""},
      {"F\\", "DANGLE.TXT  ", ""},
      {"F\\", "PIPE        ", ""},
      {"F\\", "A B.TXT     ", ""},
      {"F\\", "UPPER.TX?   ", ""},
      {"F\\", "U*.*        ", ""},
      {"F\\", "ABCDEFGH.*.*", ""},
      {"F\\", "*.*         ", ""},
      {"F\\", "..\\X.TXT    ", ""},
      {"F\\", "SUBDIR/INNER", ""},
      {"F\\", "            ", ""},
      {"MISSING\\", "UPPER.TXT   ", ""},
      {"X.TXT\\", "UPPER.TXT   ", ""},
  };
  for (const Case& c : kCases) {
    std::string label = std::string(c.prefix) + "|" + std::string(c.name);
    const ListedFile* file = Find(c.prefix, c.name);
    EXPECT_EQ(c.found.empty(), file == nullptr) << label;
    if (file != nullptr) {
      EXPECT_EQ(c.found, Name(*file)) << label;
    }
  }
}

// A folder that does not exist is told from one that cannot be listed, so
// the run can stop for the second instead of dropping all its entries.
TEST_F(FolderSearchTest, ListTellsMissingFromUnlistable) {
  fs::create_symlink("LOOP", temp_.path() / "LOOP");
  struct Case {
    std::string_view prefix;
    int listed;  // 1 listed, 0 missing, -1 cannot be listed
    std::string_view text;
  };
  std::vector<Case> cases = {
      {"F\\", 1, ""},
      {"F\\UPP", 1, ""},  // the folder of a prefix ends at its last separator
      {"", 1, ""},
      {"MISSING\\", 0, ""},
      {"MISSING\\SUB\\", 0, ""},
      {"F\\DANGLE.TXT\\", 0, ""},
      {"X.TXT\\", -1, "Not a directory"},
      {"LOOP\\", -1, "Too many levels of symbolic links"},
  };
  if (::geteuid() != 0) {
    // Permissions bind only a user who is not root.
    fs::create_directory(temp_.path() / "CLOSED");
    MakeFile(temp_.path() / "CLOSED" / "A.TXT", 1);
    fs::permissions(temp_.path() / "CLOSED", fs::perms::none);
    fs::create_directory(temp_.path() / "NOSEARCH");
    MakeFile(temp_.path() / "NOSEARCH" / "A.TXT", 1);
    fs::permissions(temp_.path() / "NOSEARCH", fs::perms::owner_read);
    cases.push_back({"CLOSED\\", -1, "Permission denied"});
    cases.push_back({"NOSEARCH\\", -1, "Permission denied"});
  }
  for (const Case& c : cases) {
    Result<bool> listed = search_.List(c.prefix);
    EXPECT_EQ(c.listed, listed.ok() ? int{*listed} : -1) << c.prefix;
    if (c.listed == -1) {
      EXPECT_EQ(ErrorKind::kInput, listed.error().kind) << c.prefix;
      EXPECT_EQ(c.text, listed.error().text) << c.prefix;
      // The search gives nothing of the folder.
      EXPECT_EQ(nullptr, Find(c.prefix, "A.TXT")) << c.prefix;
      EXPECT_TRUE(search_.UnknownFilesOf(c.prefix).empty()) << c.prefix;
    }
  }
  if (::geteuid() != 0) {
    fs::permissions(temp_.path() / "CLOSED", fs::perms::owner_all);
    fs::permissions(temp_.path() / "NOSEARCH", fs::perms::owner_all);
  }
}

TEST_F(FolderSearchTest, PrefixFormsNameTheFolderAndTheStartOfTheName) {
  fs::create_directory(temp_.path() / "C:");
  MakeFile(temp_.path() / "C:" / "ROOT.DAT", 1);
  struct Case {
    std::string_view prefix;
    std::vector<std::string> names;
  };
  const Case kCases[] = {
      {"F/LO", {"LOWER.TXT   "}},
      {"f\\lo", {"LOWER.TXT   "}},
      {"F\\ABC", {"ABCDEFGH.TXT"}},
      {"F\\Q", {}},
      {"", {"X.TXT       "}},
      {"C:\\", {"ROOT.DAT    "}},
      {"c:/", {"ROOT.DAT    "}},
      {"F\\SUBDIR\\", {"INNER.TXT   "}},
      {"MISSING\\", {}},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.names, Walk(search_, c.prefix)) << c.prefix;
    // Nothing is marked known yet: the folder holds a file for the prefix
    // when the walk gives one.
    EXPECT_EQ(!c.names.empty(), search_.HoldsFiles(c.prefix)) << c.prefix;
  }
  // The pattern ends at a NUL: what is left names one file.
  EXPECT_EQ((std::vector<std::string>{"NOEXT       "}),
            Walk(search_, std::string_view("F\\NOEXT\0junk", 12)));
  const ListedFile* file = Find(std::string_view("F\\NOEXT\0junk", 12), "X.TXT");
  ASSERT_NE(nullptr, file);
  EXPECT_EQ("NOEXT       ", Name(*file));
}

// A search list looked in at once gives what its prefixes give in turn, the
// first to find the name winning: folders holding the same names, two
// spellings of one folder, starts of names, missing and unlistable
// folders, and prefixes ended by a NUL, which give one file whatever the
// name, or none. The lists alternate, so each is made ready again. The
// look-up of a list given once (UseList) gives the same and marks the file
// found, whether its name was handed on ahead or not.
TEST_F(FolderSearchTest, AListLookedInAtOnceGivesWhatItsPrefixesGiveInTurn) {
  const fs::path g = temp_.path() / "G";
  MakeFile(g / "UPPER.TXT", 40);
  MakeFile(g / "ONLYG.TXT", 41);
  MakeFile(g / "ER.TXT", 42);
  MakeFile(g / "LOWER", 43);
  const std::vector<std::vector<std::string>> kLists = {
      {"F\\", "G\\"},
      {"G\\", "F\\"},
      {"MISSING\\", "X.TXT\\", "g/", "F\\", "G\\"},
      {"F\\UPP", "G\\", "f/UPP"},
      {"G\\LOW", "F\\LOW", "F\\"},
      {"G\\", std::string("F\\NOEXT\0junk", 12), "F\\"},
      {std::string("F\\Q\0", 4), "G\\", std::string("G\\ONLYG.TXT\0", 12)},
      {"", "F\\"},
  };
  const std::string_view kNames[] = {
      "UPPER.TXT   ",  "upper.txt",    "ONLYG.TXT   ",
      "ER.TXT      ",  "ER",           "X.TXT       ",
      "NOEXT       ",  "            ", "",
      "..\\X.TXT    ", "NONE.TXT    ", std::string_view("ONLYG.TXT\0AB", 12),
  };
  for (int round = 0; round < 2; ++round) {
    for (const std::vector<std::string>& list : kLists) {
      for (std::string_view name : kNames) {
        const ListedFile* want = nullptr;
        for (const std::string& prefix : list) {
          if ((want = Find(prefix, name)) != nullptr) {
            break;
          }
        }
        EXPECT_EQ(want, search_.FindInList(list, name)) << list.front() << " " << name;
      }
      search_.UseList(list);
      for (std::size_t i = 0; i < std::size(kNames); ++i) {
        // Every other name handed on first, with the one after it.
        if (static_cast<int>(i % 2) == round) {
          search_.Upcoming(kNames[i]);
        }
        search_.Upcoming(kNames[(i + 1) % std::size(kNames)]);
        std::size_t wantIndex = 0;
        std::size_t gotIndex = 1;
        const ListedFile* want = search_.FindInList(list, kNames[i], &wantIndex);
        EXPECT_EQ(want, search_.FindAndMark(kNames[i], &gotIndex))
            << list.front() << " " << kNames[i];
        EXPECT_EQ(wantIndex, gotIndex) << list.front() << " " << kNames[i];
        // The name is marked: the file found, when it has that name.
        if (want != nullptr && UpperCase(TrimSpacesRight(kNames[i])) == want->Name()) {
          EXPECT_TRUE(want->marked) << list.front() << " " << kNames[i];
        }
      }
    }
  }
}

TEST_F(FolderSearchTest, NamesThatUpperCaseAlikeGiveTheFirstInByteOrder) {
  // Size 1 marks the file that must be given; the folder's own order is
  // arbitrary, so several groups make a lucky pass unlikely.
  const std::vector<std::vector<std::string_view>> kGroups = {
      {"dup.txt", "DUP.TXT"}, {"mix.a", "Mix.A", "MIX.a"},
      {"zz.b", "ZZ.b"},       {"q.1", "Q.1"},
      {"kK.k", "Kk.k"},       {"w", "W"},
      {"rR", "Rr"},           {"b.c", "B.C", "b.C"}};
  fs::path g = temp_.path() / "G";
  for (const auto& group : kGroups) {
    std::string_view first = *std::min_element(group.begin(), group.end());
    for (std::string_view name : group) {
      MakeFile(g / name, name == first ? 1 : 2);
    }
  }
  std::vector<const ListedFile*> files = search_.UnknownFilesOf("G\\");
  for (const ListedFile* file : files) {
    EXPECT_EQ(1u, file->size) << Name(*file);
  }
  EXPECT_EQ(kGroups.size(), files.size());
  for (const auto& group : kGroups) {
    std::string upper = UpperCase(group[0]);
    const ListedFile* file = Find("G\\", upper);
    ASSERT_NE(nullptr, file) << upper;
    EXPECT_EQ(1u, file->size) << upper;
  }
}

// A Linux disk holds the names of a DOS archive in UTF-8, or, copied byte
// for byte, in code page 437: the search sees every name in code page 437.
// Each file's size is its own, so a file asked for by the wrong bytes
// (left out) or the wrong file of two shows.
TEST_F(FolderSearchTest, NamesInUtf8AreSeenInCodePage437) {
  struct OnDisk {
    std::string_view name;
    std::uintmax_t size;
  };
  const OnDisk kFiles[] = {
      {"m\u00FCller.txt", 1},                                             // UTF-8 of m\x81ller.txt
      {"\u00C4\u00D6\u00DC\u00C4\u00D6\u00DC\u00C4\u00D6.TXT", 2},        // 12 characters, 20 bytes
      {"R\x8EW.TXT", 3},                                                  // code page 437 bytes
      {"\u0141\u00D3D\u0179.TXT", 4},                                     // not in code page 437
      {"\u00C4\u00C4\u00C4\u00C4\u00C4\u00C4\u00C4\u00C4\u00C4.TXT", 5},  // 9 characters before "."
      {"A\u263AB.TXT", 6},  // the symbol of control byte 1
      {"A\u00A0Z.TXT", 7},  // byte 255, allowed
      // The same name in code page 437 bytes and in UTF-8: the bytes win,
      // whichever the folder gives first.
      {"D\x9A.TXT", 8},
      {"D\u00DC.TXT", 9},
      {"\x81", 10},
      {"\u00FC", 11},
      // Spelt otherwise: first in byte order of the code page 437 form.
      {"c\x82.txt", 12},
      {"C\u00E9.TXT", 13},
  };
  fs::path u = temp_.path() / "U";
  for (const OnDisk& file : kFiles) {
    MakeFile(u / std::string(file.name), file.size);
  }
  struct Seen {
    std::string name;
    std::uintmax_t size;
  };
  std::vector<Seen> seen;
  for (const ListedFile* file : search_.UnknownFilesOf("U\\")) {
    seen.push_back({std::string(file->Name()), file->size});
  }
  const std::vector<Seen> expected = {
      {"A\xFFZ.TXT", 7},
      {"C\x82.TXT", 13},
      {"D\x9A.TXT", 8},
      {"M\x81LLER.TXT", 1},
      {"R\x8EW.TXT", 3},
      {"\x81", 10},
      {"\x8E\x99\x9A\x8E\x99\x9A\x8E\x99.TXT", 2},
  };
  EXPECT_EQ(expected.size(), seen.size());
  for (std::size_t i = 0; i < std::min(expected.size(), seen.size()); ++i) {
    EXPECT_EQ(expected[i].name, seen[i].name) << i;
    EXPECT_EQ(expected[i].size, seen[i].size) << seen[i].name;
  }

  // Catalog names in code page 437 find them, letters a to z without
  // regard to case and no other: \x81 is not \x9A.
  struct Case {
    std::string_view prefix;
    std::string_view name;
    std::uintmax_t size;  // 0: none
  };
  const Case kCases[] = {
      {"U\\", "M\x81LLER.TXT  ", 1},
      {"U\\", "m\x81ller.txt", 1},
      {"U\\", "M\x9ALLER.TXT", 0},
      {"U\\", "m\u00FCller.txt", 0},  // the UTF-8 bytes are no catalog name
      {"U\\\x8E\x99", "\x9A\x8E\x99\x9A\x8E\x99.TXT", 2},
      {"U\\", "r\x8Ew.txt", 3},
      {"U\\", "D\x9A.TXT", 8},
      {"U\\", "\x81", 10},
      {"U\\", "C\x82.TXT", 13},
  };
  for (const Case& c : kCases) {
    const ListedFile* file = Find(c.prefix, c.name);
    EXPECT_EQ(c.size, file == nullptr ? std::uint64_t{0} : std::uint64_t{file->size})
        << c.prefix << c.name;
  }
  EXPECT_EQ(std::vector<std::string>{"\x8E\x99\x9A\x8E\x99\x9A\x8E\x99.TXT"},
            Walk(search_, "U\\\x8E"));

  // A record's name in code page 437 marks the file held in UTF-8: that
  // one alone is known.
  search_.MarkKnown("m\x81ller.txt");
  std::vector<const ListedFile*> unknown = search_.UnknownFilesOf("U\\");
  EXPECT_EQ(expected.size() - 1, unknown.size());
  for (const ListedFile* file : unknown) {
    EXPECT_NE(1u, file->size) << Name(*file);
  }
}

TEST_F(FolderSearchTest, FolderOfOnlySubdirectoriesAndHiddenFilesGivesNothing) {
  fs::create_directories(temp_.path() / "E" / "SUB");
  MakeFile(temp_.path() / "E" / ".profile", 5);
  EXPECT_TRUE(search_.UnknownFilesOf("E\\").empty());
  EXPECT_FALSE(search_.HoldsFiles("E\\"));
}

TEST_F(FolderSearchTest, AStopSignalAbandonsAListingWithoutKeepingIt) {
  StopSignal stop{SIGINT};
  FolderSearch search(files_, StopFlag(&stop));
  Result<bool> listed = search.List("F\\");
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ("Interrupted system call", listed.error().text);
  // Nothing of the abandoned listing stays: without the stop the folder is
  // read whole.
  stop = 0;
  EXPECT_EQ(7u, Walk(search, "F\\").size());
}

// Folders listed side by side give what listing them one by one gives: the
// same files, the same fault for each, and the same stop.
TEST_F(FolderSearchTest, FoldersListedSideBySideGiveWhatOneByOneGives) {
  fs::create_symlink("LOOP", temp_.path() / "LOOP");
  for (int i = 0; i < 5; ++i) {
    MakeFile(temp_.path() / ("D" + std::to_string(i)) / ("FILE" + std::to_string(i) + ".TXT"),
             static_cast<std::uintmax_t>(i));
  }
  const std::vector<std::string> prefixes = {"F\\",       "D0\\", "LOOP\\", "D1\\", "X.TXT\\",
                                             "MISSING\\", "D2\\", "d3/",    "D4\\", "f/"};
  FolderSearch side(files_);
  side.ListAll(prefixes, 4);
  for (const std::string& prefix : prefixes) {
    FolderSearch alone(files_);
    Result<bool> want = alone.List(prefix);
    Result<bool> got = side.List(prefix);
    ASSERT_EQ(want.ok(), got.ok()) << prefix;
    if (want.ok()) {
      EXPECT_EQ(*want, *got) << prefix;
      EXPECT_EQ(Walk(alone, prefix), Walk(side, prefix)) << prefix;
    } else {
      EXPECT_EQ(want.error().text, got.error().text) << prefix;
    }
  }
  // The same folders read by threads or by the calling thread alone.
  std::vector<std::string> paths;
  for (const std::string& prefix : prefixes) {
    paths.push_back((temp_.path() / prefix.substr(0, prefix.size() - 1)).string());
  }
  std::vector<std::unique_ptr<FolderListing>> pooled = ReadListings(paths, {}, 4);
  std::vector<std::unique_ptr<FolderListing>> serial = ReadListings(paths, {}, 0);
  ASSERT_EQ(paths.size(), pooled.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(serial[i]->error(), pooled[i]->error()) << paths[i];
    EXPECT_EQ(serial[i]->size(), pooled[i]->size()) << paths[i];
  }

  // A stop leaves every folder unlisted and keeps nothing of any.
  StopSignal stop{SIGTERM};
  FolderSearch stopped(files_, StopFlag(&stop));
  stopped.ListAll(prefixes, 4);
  for (const std::unique_ptr<FolderListing>& listing : ReadListings(paths, StopFlag(&stop), 4)) {
    EXPECT_NE(0, listing->error());
  }
  Result<bool> listed = stopped.List("D0\\");
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ("Interrupted system call", listed.error().text);
  stop = 0;
  EXPECT_EQ(std::vector<std::string>{"FILE0.TXT   "}, Walk(stopped, "D0\\"));
  EXPECT_EQ(7u, Walk(stopped, "F\\").size());
}

// A folder of more names than one range of stat calls is shared among the
// threads and joined back in the folder's order: the same files as one
// thread reads, with their sizes, days and names, whatever lies where.
TEST(ListingPool, ALargeFolderSplitAmongThreadsGivesWhatOneThreadGives) {
  ScopedTempDir temp;
  const fs::path folder = temp.path() / "BIG";
  struct Want {
    std::uint64_t size;
    std::uint16_t packedDay;
    bool fromUtf8;
  };
  std::map<std::string, Want> want;
  constexpr int kFiles = 9000;
  for (int i = 0; i < kFiles; ++i) {
    char name[16];
    const int form = i % 5;
    if (form == 1) {
      std::snprintf(name, sizeof name, "f%05d.dat", i);
    } else if (form == 2) {
      std::snprintf(name, sizeof name, "\xC3\xBC%05d.TXT", i);  // ü, 0x81 in code page 437
    } else {
      std::snprintf(name, sizeof name, "F%05d.DAT", i);
    }
    const int day = 1 + i % 28;
    MakeFile(folder / name, static_cast<std::uintmax_t>(i % 1000), CalendarDate{1990, 3, day});
    std::string key = name;
    if (form == 1) {
      std::transform(key.begin(), key.end(), key.begin(), [](char c) { return UpperAscii(c); });
    } else if (form == 2) {
      key = "\x81" + key.substr(2);
    }
    want[key] = {static_cast<std::uint64_t>(i % 1000),
                 static_cast<std::uint16_t>(10 << 9 | 3 << 5 | day), form == 2};
    // What is no regular file, spread over the ranges, is left out.
    if (i % 2000 == 7) {
      fs::create_symlink("missing.txt", folder / ("DANGLE" + std::to_string(i / 2000)));
      fs::create_directory(folder / ("SUB" + std::to_string(i / 2000)));
      ASSERT_EQ(0, ::mkfifo((folder / ("PIPE" + std::to_string(i / 2000))).c_str(), 0600));
    }
  }
  const std::vector<std::string> paths = {folder.string()};
  std::vector<std::unique_ptr<FolderListing>> pooled = ReadListings(paths, {}, 4);
  FolderListing serial;
  ASSERT_EQ(0, serial.Read(folder.string()));
  ASSERT_EQ(0, pooled[0]->error());
  ASSERT_EQ(want.size(), pooled[0]->size());
  ASSERT_EQ(serial.size(), pooled[0]->size());
  for (std::size_t i = 0; i < serial.size(); ++i) {
    const ListedFile& got = (*pooled[0])[i];
    const ListedFile& alone = serial[i];
    ASSERT_EQ(alone.Name(), got.Name()) << i;
    const auto found = want.find(std::string(got.Name()));
    ASSERT_NE(want.end(), found) << got.Name();
    EXPECT_EQ(found->second.size, got.size) << got.Name();
    EXPECT_EQ(found->second.packedDay, got.packedDay) << got.Name();
    EXPECT_EQ(found->second.fromUtf8, got.fromUtf8) << got.Name();
    EXPECT_EQ(alone.next != 0, got.next != 0) << got.Name();
    EXPECT_EQ(alone.size, got.size);
    EXPECT_EQ(alone.packedDay, got.packedDay);
    EXPECT_EQ(alone.fromUtf8, got.fromUtf8);
  }
}

// Folders of very different sizes read side by side, each folder's stat
// calls taken by the threads as soon as its names are in, while other
// folders' names are still read: every listing as one thread reads it,
// whatever number of threads.
TEST(ListingPool, FoldersOfAnySizeReadSideBySideGiveWhatOneThreadGives) {
  ScopedTempDir temp;
  const int kSizes[] = {9000, 1, 0, 4097, 3, 20};
  std::vector<std::string> paths;
  for (std::size_t f = 0; f < std::size(kSizes); ++f) {
    const fs::path folder = temp.path() / ("D" + std::to_string(f));
    fs::create_directories(folder);
    for (int i = 0; i < kSizes[f]; ++i) {
      MakeFile(folder / ("F" + std::to_string(i) + ".DAT"), static_cast<std::uintmax_t>(i % 97),
               CalendarDate{1990 + i % 30, 1 + i % 12, 1 + i % 28});
    }
    paths.push_back(folder.string());
  }
  paths.push_back((temp.path() / "MISSING").string());
  const std::vector<std::unique_ptr<FolderListing>> serial = ReadListings(paths, {}, 0);
  for (unsigned threads : {2u, 3u, 8u}) {
    const std::vector<std::unique_ptr<FolderListing>> pooled = ReadListings(paths, {}, threads);
    ASSERT_EQ(paths.size(), pooled.size());
    for (std::size_t f = 0; f < paths.size(); ++f) {
      SCOPED_TRACE(paths[f] + " on " + std::to_string(threads) + " threads");
      EXPECT_EQ(serial[f]->error(), pooled[f]->error());
      ASSERT_EQ(serial[f]->size(), pooled[f]->size());
      for (std::size_t i = 0; i < serial[f]->size(); ++i) {
        const ListedFile& alone = (*serial[f])[i];
        const ListedFile& got = (*pooled[f])[i];
        ASSERT_EQ(alone.Name(), got.Name()) << i;
        EXPECT_EQ(alone.size, got.size) << got.Name();
        EXPECT_EQ(alone.packedDay, got.packedDay) << got.Name();
      }
    }
    EXPECT_EQ(9000u, pooled[0]->size());
    EXPECT_EQ(ENOENT, pooled.back()->error());
  }
}

// A stop that comes while a large folder's files are being looked at, in
// any of its ranges, leaves the folder unlisted and keeps nothing of it.
TEST(ListingPool, AStopAmongTheRangesOfALargeFolderKeepsNothing) {
  ScopedTempDir temp;
  for (int i = 0; i < 5000; ++i) {
    MakeFile(temp.path() / ("F" + std::to_string(i)), 1);
  }
  StopSignal stop{SIGINT};
  FolderListing listing;
  ASSERT_EQ(0, listing.ReadNames(temp.path().string(), {}));
  ASSERT_EQ(5000u, listing.size());
  LocalDays days;
  listing.StatFiles(0, 4096, {}, &days);
  listing.StatFiles(4096, listing.size(), StopFlag(&stop), &days);
  EXPECT_EQ(EINTR, listing.Finish());
  EXPECT_EQ(EINTR, listing.error());
  EXPECT_EQ(0u, listing.size());
}

// A large folder that may be read but not searched fails as a whole, split
// or not, and the folder beside it is listed. Permissions bind only a user
// who is not root, so where the test is root a child process drops to one.
TEST(ListingPool, ALargeFolderThatCannotBeSearchedFailsWhole) {
  ScopedTempDir temp;
  const fs::path shut = temp.path() / "SHUT";
  const fs::path open = temp.path() / "OPEN";
  for (int i = 0; i < 5000; ++i) {
    MakeFile(shut / ("F" + std::to_string(i)), 1);
  }
  MakeFile(open / "KEPT.TXT", 3);
  ::chmod(temp.path().c_str(), 0755);
  ::chmod(open.c_str(), 0755);
  ::chmod(shut.c_str(), 0644);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && ::setuid(65534) != 0) {
      ::_exit(3);
    }
    const std::vector<std::string> paths = {shut.string(), open.string()};
    bool same = true;
    for (unsigned threads : {0u, 4u}) {
      std::vector<std::unique_ptr<FolderListing>> listings = ReadListings(paths, {}, threads);
      same = same && listings[0]->error() == EACCES && listings[0]->size() == 0 &&
             listings[1]->error() == 0 && listings[1]->size() == 1;
    }
    ::_exit(same ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ::chmod(shut.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST(FolderSearch, SizesAreWhole) {
  const std::uintmax_t kSizes[] = {0, 65535, 65536, 2147483648ull, 4294967301ull};
  ScopedTempDir temp;
  FileSystem files(temp.path());
  for (const std::uintmax_t& size : kSizes) {
    MakeFile(temp.path() / ("S" + std::to_string(&size - kSizes)), size);
  }
  FolderSearch search(files);
  for (const std::uintmax_t& size : kSizes) {
    const std::string prefixes[] = {""};
    const ListedFile* file = search.FindInList(prefixes, "S" + std::to_string(&size - kSizes));
    ASSERT_NE(nullptr, file) << size;
    EXPECT_EQ(size, file->size);
  }
}

TEST(FolderSearch, DatesAreLocalAndClampedToTheDaysACatalogCanHold) {
  struct Case {
    int year, month, day;
    int wantMonth, wantDay, wantYear;
  };
  const Case kCases[] = {
      {1988, 1, 5, 1, 5, 1988},   {1980, 1, 1, 1, 1, 1980},     {1999, 12, 31, 12, 31, 1999},
      {2030, 3, 4, 3, 4, 2030},   {2107, 12, 31, 12, 31, 2107}, {1975, 6, 1, 1, 1, 1980},
      {2110, 6, 1, 12, 31, 2107},
  };
  ScopedTimeZone zone("XYZ-10");
  ScopedTempDir temp;
  FileSystem files(temp.path());
  for (const Case& c : kCases) {
    std::string name = "D" + std::to_string(c.year);
    // Just after local midnight: the UTC date is the day before.
    MakeFile(temp.path() / name, 1, CalendarDate{c.year, c.month, c.day}, 0);
  }
  FolderSearch search(files);
  for (const Case& c : kCases) {
    const std::string prefixes[] = {""};
    const ListedFile* file = search.FindInList(prefixes, "D" + std::to_string(c.year));
    ASSERT_NE(nullptr, file) << c.year;
    EXPECT_EQ(c.wantMonth, file->date().month) << c.year;
    EXPECT_EQ(c.wantDay, file->date().day) << c.year;
    EXPECT_EQ(c.wantYear, file->date().year) << c.year;
  }
}

}  // namespace
}  // namespace talvern
