#include "definition/exclusion_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/file_system.h"
#include "test_util.h"

namespace talvern {
namespace {

TEST(ExclusionList, WildcardsMatchWholeNamesWithoutRegardToCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case kCases[] = {
      {"INDEX.TXT", "INDEX.TXT", true},
      {"index.txt", "INDEX.TXT", true},
      {"INDEX.TXT", "INDEX.TX", false},
      {"INDEX", "INDEX.TXT", false},
      {"*", "A.B", true},
      {"*", "", true},
      {"*.*", "README", false},  // "*" takes the point too, but the point must be there
      {"*.BAK", "A.B.BAK", true},
      {"*IND*", "00_INDEX.TXT", true},
      {"DESCRIPT.ION", "DESCRIPT.IO", false},
      {"?.TXT", "A.TXT", true},
      {"?.TXT", ".TXT", false},
      {"??.TXT", "A.TXT", false},
      {"A*B*C", "AXXBXXBXC", true},
      {"A*B*C", "AXXBXXBX", false},
      {"*A", "BAAA", true},
      {"\x9a*", "\x9aLLER.TXT", true},   // code page 437 bytes as themselves
      {"\x81*", "\x9aLLER.TXT", false},  // u and U with diaeresis stay different
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.pattern) + " " + c.name);
    EXPECT_EQ(c.matches, WildcardMatches(c.pattern, c.name));
  }
}

class ExclusionListTest : public testing::Test {
 protected:
  ExclusionListTest() : files_(temp_.path()) {}

  Status Read(const std::string& file, const std::vector<std::string>& options = {}) {
    if (!file.empty()) {
      WriteFile(temp_.path() / "TALVERN.IGN", file);
    }
    return list_.Read(files_, options, searchList_);
  }

  ScopedTempDir temp_;
  FileSystem files_;
  std::vector<std::string> searchList_{"FILES\\", "archive/", "FILES/NEW", ".\\"};
  ExclusionList list_;
};

// Comments, blank lines and blanks around a pattern are passed by; a
// folder pattern holds for each search-list entry of that folder, written
// with either separator in any case; a pattern in UTF-8 is taken in code
// page 437; the options add to the file's.
TEST_F(ExclusionListTest, ReadsTheFileAndTheOptions) {
  ASSERT_EQ("ok", TextOf(Read("# index files\r\n\r\n  INDEX.TXT \r\nfiles/OLD*\n"
                              "M\xc3\x9c*\n",
                              {"ARCHIVE\\*.BAK"})));
  EXPECT_TRUE(list_.Excludes(1, "INDEX.TXT"));
  EXPECT_TRUE(list_.Excludes(3, "INDEX.TXT"));
  EXPECT_TRUE(list_.Excludes(0, "OLDER.ARC"));
  EXPECT_TRUE(list_.Excludes(2, "OLDER.ARC"));  // FILES/NEW is in FILES too
  EXPECT_FALSE(list_.Excludes(1, "OLDER.ARC"));
  EXPECT_TRUE(list_.Excludes(1, "A.BAK"));
  EXPECT_FALSE(list_.Excludes(0, "A.BAK"));
  EXPECT_TRUE(list_.Excludes(0, "M\x9aLLER.TXT"));
  EXPECT_FALSE(list_.Excludes(0, "# INDEX"));
  EXPECT_FALSE(list_.Excludes(0, "KEEP.TXT"));
}

TEST_F(ExclusionListTest, NoFileAndNoOptionExcludeNothing) {
  ASSERT_EQ("ok", TextOf(Read("")));
  EXPECT_TRUE(list_.empty());
  EXPECT_FALSE(list_.Excludes(0, "INDEX.TXT"));
}

TEST_F(ExclusionListTest, ABadPatternIsNamedWithItsLineOrOption) {
  struct Case {
    std::string file;
    std::vector<std::string> options;
    std::string fault;
  };
  const Case kCases[] = {
      {"A\r\n" + std::string(256, 'X') + "\r\n",
       {},
       "Overflow in TALVERN.IGN line 2 (the pattern is longer than 255 bytes)"},
      {std::string("# a\nB\nC\0D\n", 10),
       {},
       "Illegal function call in TALVERN.IGN line 3 (the pattern holds a NUL byte)"},
      {"FILSE\\OLD*\n",
       {},
       "Illegal function call in TALVERN.IGN line 1 (FILSE\\ is no search folder of "
       "TALVERN.DEF)"},
      {"FILES\\\n",
       {},
       "Illegal function call in TALVERN.IGN line 1 (no name pattern follows the folder "
       "FILES\\ (FILES\\* for all))"},
      {"",
       {"OK", "NEW\\*"},
       "Illegal function call: --exclude=NEW\\* (NEW\\ is no search folder of TALVERN.DEF)"},
      {"",
       {std::string(300, 'Y')},
       "Overflow: --exclude=" + std::string(300, 'Y') + " (the pattern is longer than 255 bytes)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.fault);
    std::filesystem::remove(temp_.path() / "TALVERN.IGN");
    EXPECT_EQ(c.fault, TextOf(Read(c.file, c.options)));
  }
  // A folder of that name is no list, and is said so.
  std::filesystem::remove(temp_.path() / "TALVERN.IGN");
  std::filesystem::create_directory(temp_.path() / "TALVERN.IGN");
  EXPECT_NE("ok", TextOf(Read("")));
}

}  // namespace
}  // namespace talvern
