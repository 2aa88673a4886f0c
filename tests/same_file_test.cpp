/*
 * Checks when writing to one path would replace another file: a table of path pairs is run against
 * real files in a temporary folder.
 */
#include "files/same_file.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

TEST(WouldReplace, SameFileByIdentityByNameIgnoringCaseOrByPlace) {
  ScopedTempDir dir;
  const fs::path base = dir.path();
  WriteFile(base / "CATALOG.QEL", "x");
  WriteFile(base / "OTHER.QEL", "y");
  // Same name in a different folder, for the last row: an equal last component alone must not
  // count as a match.
  WriteFile(base / "sub" / "CATALOG.QEL", "z");
  // The link's own name differs from the file's, so that row can hold only if the link is
  // followed.
  fs::create_symlink(base / "CATALOG.QEL", base / "link.qel");
  struct Case {
    fs::path target;
    fs::path file;
    bool replaces;
  } cases[] = {
      {base / "CATALOG.QEL", base / "CATALOG.QEL", true},
      {base / "sub" / ".." / "CATALOG.QEL", base / "CATALOG.QEL", true},
      {base / "link.qel", base / "CATALOG.QEL", true},     // one file, two names
      {base / "catalog.qel", base / "CATALOG.QEL", true},  // not there yet, same name
      {base / "sub" / "." / "catalog.qel", base / "sub" / "CATALOG.QEL", true},
      {base / "new" / "A.QEL", base / "new" / "." / "A.QEL", true},  // neither exists
      {base / "OTHER.QEL", base / "CATALOG.QEL", false},
      {base / "sub" / "CATALOG.QEL", base / "CATALOG.QEL", false},  // another folder
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.replaces, WouldReplace(c.target, c.file)) << c.target << " " << c.file;
  }
}

}  // namespace
}  // namespace talvern
