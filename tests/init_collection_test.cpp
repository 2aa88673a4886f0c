#include "init/init_collection.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

// A stop at any point before the commit writes nothing; without one, both
// files are there and nothing else is left.
TEST(InitCollection, AStopWritesNothing) {
  ScopedTempDir dir;
  MakeFile(dir.path() / "FILES" / "A.TXT", 3);
  const FolderContents before = ContentsOf(dir.path());
  StopSignal stop{SIGTERM};
  Result<InitResult> stopped = InitCollection(FileSystem(dir.path()), {{}, {}, StopFlag(&stop)});
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ("Terminated; nothing was written", stopped.error().text);
  EXPECT_EQ(std::vector<std::string>{}, ChangedNames(before, ContentsOf(dir.path())));

  stop = 0;
  Result<InitResult> made = InitCollection(FileSystem(dir.path()), {{}, {}, StopFlag(&stop)});
  ASSERT_TRUE(made.ok()) << made.error().text;
  EXPECT_EQ("Wrote TALVERN.DEF and CATALOG.QEL: 1 file from FILES\\", made->line);
  EXPECT_EQ((std::vector<std::string>{"CATALOG.QEL", "FILES", "TALVERN.DEF"}), Listing(dir.path()));
}

}  // namespace
}  // namespace talvern
