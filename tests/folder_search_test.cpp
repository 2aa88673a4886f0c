#include "disk/folder_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <span>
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

// The names FilesOf gives for `prefix`.
std::vector<std::string> Walk(FolderSearch& search, std::string_view prefix) {
  std::vector<std::string> names;
  for (const ListedFile& file : search.FilesOf(prefix)) {
    names.push_back(Name(file));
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
  const ListedFile* link = search_.Find("F\\", "LINK.TXT");
  ASSERT_NE(nullptr, link);
  EXPECT_EQ(17u, link->size);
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
    const ListedFile* file = search_.Find(c.prefix, c.name);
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
      EXPECT_EQ(nullptr, search_.Find(c.prefix, "A.TXT")) << c.prefix;
      EXPECT_TRUE(search_.FilesOf(c.prefix).empty()) << c.prefix;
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
  }
  // The pattern ends at a NUL: what is left names one file.
  EXPECT_EQ((std::vector<std::string>{"NOEXT       "}),
            Walk(search_, std::string_view("F\\NOEXT\0junk", 12)));
  const ListedFile* file = search_.Find(std::string_view("F\\NOEXT\0junk", 12), "X.TXT");
  ASSERT_NE(nullptr, file);
  EXPECT_EQ("NOEXT       ", Name(*file));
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
  std::span<const ListedFile> files = search_.FilesOf("G\\");
  for (const ListedFile& file : files) {
    EXPECT_EQ(1u, file.size) << Name(file);
  }
  EXPECT_EQ(kGroups.size(), files.size());
  for (const auto& group : kGroups) {
    std::string upper = UpperCase(group[0]);
    const ListedFile* file = search_.Find("G\\", upper);
    ASSERT_NE(nullptr, file) << upper;
    EXPECT_EQ(1u, file->size) << upper;
  }
}

TEST_F(FolderSearchTest, FolderOfOnlySubdirectoriesAndHiddenFilesGivesNothing) {
  fs::create_directories(temp_.path() / "E" / "SUB");
  MakeFile(temp_.path() / "E" / ".profile", 5);
  EXPECT_TRUE(search_.FilesOf("E\\").empty());
}

TEST_F(FolderSearchTest, AStopSignalAbandonsAListingWithoutKeepingIt) {
  volatile std::sig_atomic_t stop = SIGINT;
  FolderSearch search(files_, StopFlag(&stop));
  Result<bool> listed = search.List("F\\");
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ("Interrupted system call", listed.error().text);
  // Nothing of the abandoned listing stays: without the stop the folder is
  // read whole.
  stop = 0;
  EXPECT_EQ(7u, Walk(search, "F\\").size());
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
    const ListedFile* file = search.Find("", "S" + std::to_string(&size - kSizes));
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
    const ListedFile* file = search.Find("", "D" + std::to_string(c.year));
    ASSERT_NE(nullptr, file) << c.year;
    EXPECT_EQ(c.wantMonth, file->date().month) << c.year;
    EXPECT_EQ(c.wantDay, file->date().day) << c.year;
    EXPECT_EQ(c.wantYear, file->date().year) << c.year;
  }
}

}  // namespace
}  // namespace talvern
