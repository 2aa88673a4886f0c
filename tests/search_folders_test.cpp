/*
 * Checks which folders to search are chosen below a base folder, for lists accepted and lists
 * refused. Accepted folders come back relative to the base, written with backslashes.
 */
#include "init/search_folders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

TEST(SearchFolders, TheFoldersGivenOrEverySubfolder) {
  ScopedTempDir dir;
  const fs::path base = dir.path() / "top";
  for (const char* folder : {"files", "ARCHIVE", "cd/DISK 1", ".hidden", "zz"}) {
    fs::create_directories(base / folder);
  }
  WriteFile(base / "A.TXT", "a");
  // Exists but lies outside base, so its refusal is about place, not absence.
  fs::create_directory(dir.path() / "beside");
  // The relative target is resolved from the link's own folder. Found by listing, the link keeps
  // its name, LINK\; given by name, it comes back as files\.
  fs::create_directory_symlink("files", base / "LINK");
  struct Case {
    std::vector<std::string> given;
    std::vector<std::string> list;
  };
  // In the second row, files and ./files name one folder, listed once at its first place.
  const Case kCases[] = {
      // Byte order: upper case first; hidden folders passed by; a link
      // to a folder is one.
      {{}, {"ARCHIVE\\", "LINK\\", "cd\\", "files\\", "zz\\"}},
      {{"files", "cd/DISK 1/", "./files", "ARCHIVE/../zz"}, {"files\\", "cd\\DISK 1\\", "zz\\"}},
      {{"."}, {".\\"}},
      {{(base / "ARCHIVE").string()}, {"ARCHIVE\\"}},
      {{"LINK"}, {"files\\"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.given));
    Result<std::vector<std::string>> list = ChooseSearchFolders(base, c.given);
    ASSERT_TRUE(list.ok()) << list.error().text;
    EXPECT_EQ(c.list, *list);
  }
  // Without a folder, the folder itself.
  const fs::path flat = dir.path() / "flat";
  fs::create_directories(flat / ".git");
  Result<std::vector<std::string>> list = ChooseSearchFolders(flat, {});
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(std::vector<std::string>{".\\"}, *list);

  const std::pair<std::string, std::string> kRefused[] = {
      {"FILSE", "FILSE does not exist"},
      {"A.TXT", "A.TXT is not a folder"},
      {"../beside", "../beside is not below " + fs::canonical(base).string()},
      {dir.path().string(), dir.path().string() + " is not below " + fs::canonical(base).string()},
  };
  for (const auto& [given, complaint] : kRefused) {
    // The first folder is valid, so one bad folder refuses the whole list.
    Result<std::vector<std::string>> refused = ChooseSearchFolders(base, {"files", given});
    ASSERT_FALSE(refused.ok()) << given;
    EXPECT_EQ(complaint, refused.error().text);
  }
}

}  // namespace
}  // namespace talvern
