/*
 * Exercises a DOS-style directory search over real files in a temporary folder. The fixture builds
 * one folder mixing names the search gives with entries it must pass over. Each test then drives
 * the search through a find call, FindNext until a non-zero status, and the Match calls, which
 * read the block left by the last match. Small helpers turn that block into a padded name and a
 * byte count, so expectations compare plain values. Tests outside the fixture build their own
 * folder for size words, date words and the block before any search.
 */
#include "disk/directory_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "disk/file_system.h"
#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

// Runs a test in a fixed time zone ten hours east of UTC, so that a date
// taken in UTC rather than local time shows.
class ScopedTimeZone {
 public:
  // The old value is copied into a string because setenv may invalidate the pointer that getenv
  // returned. tzset then makes the C library's local time conversions use the new zone.
  explicit ScopedTimeZone(const char* zone) {
    const char* old = std::getenv("TZ");
    hadOld_ = old != nullptr;
    if (hadOld_) {
      old_ = old;
    }
    setenv("TZ", zone, 1);
    tzset();
  }
  // Puts back the earlier state exactly: a variable that was unset is removed again, not left as
  // an empty string.
  ~ScopedTimeZone() {
    if (hadOld_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Kept apart from old_ because an empty TZ and an unset TZ are different settings, and an empty
  // old_ alone could not tell them apart.
  bool hadOld_ = false;
  std::string old_;
};

// MatchName writes over the first positions only, so the twelve spaces supply the padding: NOEXT
// comes back as five letters and seven spaces. That is why expected names here are padded to 12.
std::string Name(const DirectorySearch& search) {
  std::string text(12, ' ');
  search.MatchName(&text);
  return text;
}

// Any non-zero status ends the loop, so a missing folder and a folder without matches both give an
// empty list. Tests that must tell them apart check the status of FindFirst themselves.
std::vector<std::string> Walk(DirectorySearch& search, std::string_view pattern) {
  std::vector<std::string> names;
  for (std::int16_t status = search.FindFirst(pattern, kOrdinaryFiles); status == 0;
       status = search.FindNext()) {
    names.push_back(Name(search));
  }
  return names;
}

// Joins the two size words back into one number, so a test can tell by its size which file was
// matched.
double MatchedSize(const DirectorySearch& search) {
  std::int16_t low = 0;
  std::int64_t high = 0;
  search.MatchSize(&low, &high);
  return DiskSize(low, high);
}

// A folder F holding every kind of entry the search must tell apart, and a
// file X.TXT beside it.
class DirectorySearchTest : public ::testing::Test {
 protected:
  // Each file gets a size of its own, so a matched size identifies the file even where two names
  // differ only in case.
  DirectorySearchTest() : files_(temp_.path()), search_(files_) {
    fs::path f = temp_.path() / "F";
    MakeFile(f / "UPPER.TXT", 10);
    MakeFile(f / "lower.txt", 11);
    MakeFile(f / "MiXed.Doc", 12);
    MakeFile(f / "NOEXT", 13);
    MakeFile(f / "ABCDEFGH.TXT", 14);
    // This pair needs a file system that tells case apart. Both names upper-case to DUP.TXT, so a
    // listing must give that name once.
    MakeFile(f / "dup.txt", 16);
    MakeFile(f / "DUP.TXT", 15);
    // Twelve characters before the dot are too many for a short name, so this file is reached only
    // through link.txt, whose own name fits. A match on LINK.TXT therefore reports size 17.
    MakeFile(f / "longfilename.txt", 17);
    MakeFile(f / ".hidden", 18);
    MakeFile(f / "a b.txt", 19);
    // This and the next three names each miss the short form in one way: a second dot, a
    // four-letter extension, a plus sign, and nine characters without an extension.
    MakeFile(f / "two.dot.s", 20);
    MakeFile(f / "ABC.DEFG", 21);
    MakeFile(f / "A+B.TXT", 22);
    MakeFile(f / "ABCDEFGHI", 23);
    fs::create_directory(f / "SUBDIR");
    MakeFile(f / "SUBDIR" / "INNER.TXT", 24);
    fs::create_symlink("longfilename.txt", f / "link.txt");
    // The target does not exist, and creating a link does not require it to. DANGLE.TXT and PIPE
    // have names that fit, so only the kind of entry can keep them out.
    fs::create_symlink("missing.txt", f / "DANGLE.TXT");
    mkfifo((f / "PIPE").c_str(), 0600);
    MakeFile(temp_.path() / "X.TXT", 30);
  }

  // Members are constructed in this order: files_ takes the path of temp_, and search_ takes
  // files_. Reordering them would use a member before it is constructed.
  ScopedTempDir temp_;
  FileSystem files_;
  DirectorySearch search_;
};

TEST_F(DirectorySearchTest, AllFilesGivesOrdinaryShortNamesSortedOnce) {
  std::vector<std::string> expected = {"ABCDEFGH.TXT", "DUP.TXT     ", "LINK.TXT    ",
                                       "LOWER.TXT   ", "MIXED.DOC   ", "NOEXT       ",
                                       "UPPER.TXT   "};
  EXPECT_EQ(expected, Walk(search_, "F\\*.*"));
  // A link gives the file it points to.
  ASSERT_EQ(0, search_.FindFirst("F\\LINK.TXT", kOrdinaryFiles));
  EXPECT_EQ(17, MatchedSize(search_));
}

TEST_F(DirectorySearchTest, CatalogNamesAreLiteralAndStayInTheFolder) {
  struct Case {
    std::string_view prefix;
    std::string_view name;
    std::int16_t status;
    std::string_view found;
  };
  const Case kCases[] = {
      {"F\\", "UPPER.TXT   ", 0, "UPPER.TXT   "},
      {"F\\", "upper.txt   ", 0, "UPPER.TXT   "},
      {"f/", "LOWER.TXT   ", 0, "LOWER.TXT   "},
      {"F\\", "MIXED.DOC   ", 0, "MIXED.DOC   "},
      {"F\\", "ABCDEFGH.TXT", 0, "ABCDEFGH.TXT"},
      {"F\\", "LINK.TXT    ", 0, "LINK.TXT    "},
      {"", "X.TXT       ", 0, "X.TXT       "},
      {"F\\UPP", "ER.TXT      ", 0, "UPPER.TXT   "},
      {"F\\", "LONGFILE.TXT", kSearchFileNotFound, ""},
      {"F\\", ".HIDDEN     ", kSearchFileNotFound, ""},
      {"F\\", "SUBDIR      ", kSearchFileNotFound, ""},
      {"F\\", "DANGLE.TXT  ", kSearchFileNotFound, ""},
      {"F\\", "PIPE        ", kSearchFileNotFound, ""},
      {"F\\", "A B.TXT     ", kSearchFileNotFound, ""},
      {"F\\", "UPPER.TX?   ", kSearchFileNotFound, ""},
      {"F\\", "U*.*        ", kSearchFileNotFound, ""},
      {"F\\", "ABCDEFGH.*.*", kSearchFileNotFound, ""},
      {"F\\", "*.*         ", kSearchFileNotFound, ""},
      {"F\\", "..\\X.TXT    ", kSearchFileNotFound, ""},
      {"F\\", "SUBDIR/INNER", kSearchFileNotFound, ""},
      {"F\\", "            ", kSearchFileNotFound, ""},
      {"MISSING\\", "UPPER.TXT   ", kSearchPathNotFound, ""},
      {"X.TXT\\", "UPPER.TXT   ", kSearchAccessDenied, ""},
  };
  for (const Case& c : kCases) {
    std::string label = std::string(c.prefix) + "|" + std::string(c.name);
    std::int16_t status = search_.FindFile(c.prefix, c.name, kOrdinaryFiles);
    EXPECT_EQ(c.status, status) << label;
    if (status == 0) {
      EXPECT_EQ(c.found, Name(search_)) << label;
      EXPECT_NE(0, search_.FindNext()) << label;  // one name, one match
    }
  }
  // A general pattern may name a path; only catalog names may not.
  EXPECT_EQ(0, search_.FindFirst("F\\..\\X.TXT", kOrdinaryFiles));
}

// A folder that does not exist is told from one that cannot be listed, so
// the run can stop for the second instead of dropping all its entries.
TEST_F(DirectorySearchTest, ReadFolderTellsMissingFromUnlistable) {
  // A link that names itself can't be resolved to any folder, which gives a listing error that
  // does not depend on permissions.
  fs::create_symlink("LOOP", temp_.path() / "LOOP");
  struct Case {
    std::string_view prefix;
    std::int16_t status;
    std::string_view text;
  };
  // A dangling link used as a folder counts as a missing path, while X.TXT exists but is no folder
  // and so counts as one that cannot be listed.
  std::vector<Case> cases = {
      {"F\\", kSearchMatch, ""},
      {"F\\UPP", kSearchMatch, ""},  // the folder of a prefix ends at its last separator
      {"", kSearchMatch, ""},
      {"MISSING\\", kSearchPathNotFound, ""},
      {"MISSING\\SUB\\", kSearchPathNotFound, ""},
      {"F\\DANGLE.TXT\\", kSearchPathNotFound, ""},
      {"X.TXT\\", kSearchAccessDenied, "Not a directory"},
      {"LOOP\\", kSearchAccessDenied, "Too many levels of symbolic links"},
  };
  if (::geteuid() != 0) {
    // Permissions bind only a user who is not root.
    fs::create_directory(temp_.path() / "CLOSED");
    MakeFile(temp_.path() / "CLOSED" / "A.TXT", 1);
    fs::permissions(temp_.path() / "CLOSED", fs::perms::none);
    fs::create_directory(temp_.path() / "NOSEARCH");
    MakeFile(temp_.path() / "NOSEARCH" / "A.TXT", 1);
    // Read permission without search permission lets the names be read but not the files behind
    // them be examined. Even so, the whole folder must be refused, not given as empty.
    fs::permissions(temp_.path() / "NOSEARCH", fs::perms::owner_read);
    cases.push_back({"CLOSED\\", kSearchAccessDenied, "Permission denied"});
    cases.push_back({"NOSEARCH\\", kSearchAccessDenied, "Permission denied"});
  }
  for (const Case& c : cases) {
    FileError error;
    EXPECT_EQ(c.status, search_.ReadFolder(c.prefix, &error)) << c.prefix;
    if (c.status == kSearchAccessDenied) {
      EXPECT_EQ(c.text, error.text) << c.prefix;
      // The search gives the same status and nothing of the folder.
      EXPECT_EQ(kSearchAccessDenied, search_.FindFile(c.prefix, "A.TXT", kOrdinaryFiles));
      EXPECT_EQ(kSearchAccessDenied,
                search_.FindFirst(std::string(c.prefix) + "*.*", kOrdinaryFiles));
    }
  }
  // Gives the owner access again so the folders' contents can be removed. The loop above uses
  // EXPECT, not ASSERT, so a failing case still reaches this point.
  if (::geteuid() != 0) {
    fs::permissions(temp_.path() / "CLOSED", fs::perms::owner_all);
    fs::permissions(temp_.path() / "NOSEARCH", fs::perms::owner_all);
  }
}

TEST_F(DirectorySearchTest, PrefixFormsNameTheFolderAndTheStartOfTheName) {
  // On POSIX a colon is an ordinary character, so a folder called C: can stand under the temporary
  // root and serve patterns that begin with a drive.
  fs::create_directory(temp_.path() / "C:");
  MakeFile(temp_.path() / "C:" / "ROOT.DAT", 1);
  struct Case {
    std::string_view pattern;
    std::vector<std::string> names;
  };
  // F\ABC*.* gives one name although ABC.DEFG and ABCDEFGHI also start with ABC, since neither
  // fits the short form. The bare *.* gives only X.TXT because F and C: are folders.
  const Case kCases[] = {
      {"F/LO*.*", {"LOWER.TXT   "}},
      {"f\\lo*.*", {"LOWER.TXT   "}},
      {"F\\ABC*.*", {"ABCDEFGH.TXT"}},
      {"F\\Q*.*", {}},
      {"*.*", {"X.TXT       "}},
      {"C:\\*.*", {"ROOT.DAT    "}},
      {"c:/*.*", {"ROOT.DAT    "}},
      {"F\\SUBDIR\\*.*", {"INNER.TXT   "}},
      {"MISSING\\*.*", {}},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.names, Walk(search_, c.pattern)) << c.pattern;
  }
  // Walk returned an empty list for both of these patterns; the statuses separate a missing folder
  // from a folder without a match.
  EXPECT_EQ(kSearchPathNotFound, search_.FindFirst("MISSING\\*.*", kOrdinaryFiles));
  EXPECT_EQ(kSearchFileNotFound, search_.FindFirst("F\\Q*.*", kOrdinaryFiles));
  // The pattern ends at a NUL.
  EXPECT_EQ(0, search_.FindFirst(std::string_view("F\\NOEXT\0junk", 12), kOrdinaryFiles));
  // The view's length of 12 covers F\NOEXT (7), the NUL (1) and junk (4), so the tail does reach
  // the search and must be ignored there.
  EXPECT_EQ("NOEXT       ", Name(search_));
}

TEST_F(DirectorySearchTest, NamesThatUpperCaseAlikeGiveTheFirstInByteOrder) {
  // Size 1 marks the file that must be given; the folder's own order is
  // arbitrary, so several groups make a lucky pass unlikely.
  const std::vector<std::vector<std::string_view>> kGroups = {
      {"dup.txt", "DUP.TXT"}, {"mix.a", "Mix.A", "MIX.a"},
      {"zz.b", "ZZ.b"},       {"q.1", "Q.1"},
      {"kK.k", "Kk.k"},       {"w", "W"},
      {"rR", "Rr"},           {"b.c", "B.C", "b.C"}};
  fs::path g = temp_.path() / "G";
  for (const auto& group : kGroups) {
    // Capitals sort before small letters in byte order, so of mix.a, Mix.A and MIX.a the smallest
    // is MIX.a, and that file gets size 1.
    std::string_view first = *std::min_element(group.begin(), group.end());
    for (std::string_view name : group) {
      MakeFile(g / name, name == first ? 1 : 2);
    }
  }
  std::vector<std::string> names;
  for (std::int16_t status = search_.FindFirst("G\\*.*", kOrdinaryFiles); status == 0;
       status = search_.FindNext()) {
    names.push_back(Name(search_));
    EXPECT_EQ(1, MatchedSize(search_)) << names.back();
  }
  // One name for each group: had an alike name been given twice, this count would be too high.
  EXPECT_EQ(kGroups.size(), names.size());
  for (const auto& group : kGroups) {
    std::string upper = UpperCase(group[0]);
    ASSERT_EQ(0, search_.FindFile("G\\", upper, kOrdinaryFiles)) << upper;
    EXPECT_EQ(1, MatchedSize(search_)) << upper;
  }
}

TEST_F(DirectorySearchTest, FolderOfOnlySubdirectoriesAndHiddenFilesGivesNothing) {
  fs::create_directories(temp_.path() / "E" / "SUB");
  MakeFile(temp_.path() / "E" / ".profile", 5);
  EXPECT_NE(0, search_.FindFirst("E\\*.*", kOrdinaryFiles));
}

TEST_F(DirectorySearchTest, FindNextAfterTheEndKeepsFailing) {
  // Only UPPER.TXT starts with UP, so the first FindNext is already past the end.
  ASSERT_EQ(0, search_.FindFirst("F\\UP*.*", kOrdinaryFiles));
  EXPECT_NE(0, search_.FindNext());
  EXPECT_NE(0, search_.FindNext());
  EXPECT_NE(0, search_.FindNext());
}

TEST_F(DirectorySearchTest, EmptyPatternLeavesTheSearchBlockAsItWas) {
  ASSERT_EQ(0, search_.FindFirst("F\\*.*", kOrdinaryFiles));
  ASSERT_EQ("ABCDEFGH.TXT", Name(search_));
  EXPECT_EQ(kSearchEmptyPattern, search_.FindFirst("", kOrdinaryFiles));
  // Prefix and name must both be empty for this status; a prefix followed by twelve spaces gives
  // file-not-found instead.
  EXPECT_EQ(kSearchEmptyPattern, search_.FindFile("", "", kOrdinaryFiles));
  EXPECT_EQ("ABCDEFGH.TXT", Name(search_));
  EXPECT_EQ(14, MatchedSize(search_));
  // The walk under way goes on where it stood.
  ASSERT_EQ(0, search_.FindNext());
  EXPECT_EQ("DUP.TXT     ", Name(search_));
}

TEST_F(DirectorySearchTest, WalkSurvivesFileActivityBetweenCalls) {
  std::vector<std::string> names;
  for (std::int16_t status = search_.FindFirst("F\\*.*", kOrdinaryFiles); status == 0;
       status = search_.FindNext()) {
    names.push_back(Name(search_));
    // What a run does between two calls: write files, here in the folder
    // being walked, and remove one not yet given.
    MakeFile(temp_.path() / "F" / ("NEW" + std::to_string(names.size())), 1);
    // UPPER.TXT sorts last, so it is gone from disk well before its turn. On later rounds remove
    // finds nothing and simply returns false.
    fs::remove(temp_.path() / "F" / "UPPER.TXT");
  }
  // Seven names with UPPER.TXT last show that the walk follows the listing as it stood at
  // FindFirst: the NEW files do not join it and the removed file does not leave it.
  EXPECT_EQ(7u, names.size());
  EXPECT_EQ("UPPER.TXT   ", names.back());
}

TEST_F(DirectorySearchTest, MatchNameCopiesIntoTheFirstPositionsOnly) {
  ASSERT_EQ(0, search_.FindFirst("F\\NOEXT", kOrdinaryFiles));
  std::string spaces(12, ' ');
  EXPECT_EQ(5, search_.MatchName(&spaces));
  EXPECT_EQ("NOEXT       ", spaces);

  std::string longer = "abcdefghijklmn";
  // No padding is written: NOEXT replaces abcde, and everything from f onward stays, even within
  // the first twelve positions.
  EXPECT_EQ(5, search_.MatchName(&longer));
  EXPECT_EQ("NOEXTfghijklmn", longer);

  std::string shorter(11, '#');
  // Eleven positions are refused although the name needs only five: the target must hold a full
  // twelve, and on refusal it is left untouched.
  EXPECT_EQ(-1, search_.MatchName(&shorter));
  EXPECT_EQ(std::string(11, '#'), shorter);
}

TEST_F(DirectorySearchTest, AStopSignalAbandonsAListingWithoutKeepingIt) {
  // The search holds a pointer to this variable, so setting it to zero later lifts the stop for
  // the same search object.
  volatile std::sig_atomic_t stop = SIGINT;
  DirectorySearch search(files_, StopFlag(&stop));
  FileError error;
  EXPECT_EQ(kSearchAccessDenied, search.ReadFolder("F\\", &error));
  EXPECT_EQ("Interrupted system call", error.text);
  EXPECT_EQ(kSearchAccessDenied, search.FindFirst("F\\*.*", kOrdinaryFiles));
  // Nothing of the abandoned listing stays: without the stop the folder is
  // read whole.
  stop = 0;
  EXPECT_EQ(7u, Walk(search, "F\\*.*").size());
}

TEST(DirectorySearch, SizesThroughTheTwoWords) {
  struct Case {
    std::uintmax_t size;
    std::int16_t low;
    std::int64_t high;
  };
  // The size is low, read as unsigned 16 bits, plus high times 65536. So 65535 has all low bits
  // set and reads as -1, and 70000 is 65536 + 4464, giving 4464 and 1.
  const Case kCases[] = {
      {0, 0, 0},
      {65535, -1, 0},
      {65536, 0, 1},
      {70000, 4464, 1},
      {2147483648ull, 0, 32768},  // 2^31: past a signed 16-bit high word
      {4294967301ull, 5, 65536},  // 2^32 + 5: past 32 bits
  };
  ScopedTempDir temp;
  FileSystem files(temp.path());
  for (const Case& c : kCases) {
    // The case's index in the table makes the file name, S0 to S5. This works because c is a
    // reference into the array, not a copy.
    std::string name = "S" + std::to_string(&c - kCases);
    MakeFile(temp.path() / name, c.size);
    DirectorySearch fresh(files);  // a listing is read once; read it anew
    ASSERT_EQ(0, fresh.FindFirst(name, kOrdinaryFiles)) << c.size;
    // No case expects 7 in either word, so an output left unwritten fails the check.
    std::int16_t low = 7;
    std::int64_t high = 7;
    fresh.MatchSize(&low, &high);
    EXPECT_EQ(c.low, low) << c.size;
    EXPECT_EQ(c.high, high) << c.size;
    EXPECT_EQ(static_cast<double>(c.size), DiskSize(low, high)) << c.size;
  }
}

TEST(DirectorySearch, DatesAreLocalAndClampedToTheDateWord) {
  struct Case {
    int year, month, day;
    int wantMonth, wantDay, wantYear;
  };
  // Dates outside 1980 to 2107 move to the nearest end as whole dates: 1975-06-01 becomes
  // 1980-01-01 and 2110-06-01 becomes 2107-12-31, not just a changed year.
  const Case kCases[] = {
      {1988, 1, 5, 1, 5, 1988},   {1980, 1, 1, 1, 1, 1980},     {1999, 12, 31, 12, 31, 1999},
      {2030, 3, 4, 3, 4, 2030},   {2107, 12, 31, 12, 31, 2107}, {1975, 6, 1, 1, 1, 1980},
      {2110, 6, 1, 12, 31, 2107},
  };
  // POSIX zone strings count hours west as positive, so -10 means ten hours east. Declared first,
  // the zone is in force while the files are dated and read, and is restored last.
  ScopedTimeZone zone("XYZ-10");
  ScopedTempDir temp;
  FileSystem files(temp.path());
  for (const Case& c : kCases) {
    std::string name = "D" + std::to_string(c.year);
    // Just after local midnight: the UTC date is the day before.
    MakeFile(temp.path() / name, 1, CalendarDate{c.year, c.month, c.day}, 0);
  }
  DirectorySearch search(files);
  for (const Case& c : kCases) {
    ASSERT_EQ(0, search.FindFirst("D" + std::to_string(c.year), kOrdinaryFiles)) << c.year;
    int month = -1, day = -1, year = -1;
    search.MatchDate(&month, &day, &year);
    EXPECT_EQ(c.wantMonth, month) << c.year;
    EXPECT_EQ(c.wantDay, day) << c.year;
    EXPECT_EQ(c.wantYear, year) << c.year;
  }
}

// A zero word is no real calendar date, yet it unpacks without clamping: month and day stay 0 and
// the year is the 1980 base.
TEST(DirectorySearch, ZeroDateWordGivesMonthZeroDayZero1980) {
  CalendarDate parts = UnpackDateWord(0);
  EXPECT_EQ(0, parts.month);
  EXPECT_EQ(0, parts.day);
  EXPECT_EQ(1980, parts.year);
  // Before any search the block's date word is zero.
  ScopedTempDir temp;
  FileSystem files(temp.path());
  DirectorySearch search(files);
  // Starting from -1 shows that MatchDate really writes the zeros.
  int month = -1, day = -1, year = -1;
  search.MatchDate(&month, &day, &year);
  EXPECT_EQ(0, month);
  EXPECT_EQ(0, day);
  EXPECT_EQ(1980, year);
}

}  // namespace
}  // namespace talvern
