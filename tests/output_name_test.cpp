// Output names as long as the file system takes, on the file system: the
// run's database and the write-back's file of 255 bytes are written; one
// byte more is refused with the system's reason, and nothing is left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

// A name of `length` bytes ending in ".DBF", in capitals as the run makes
// the database's name.
std::string NameOfLength(std::size_t length) {
  return std::string(length - 4, 'L') + ".DBF";
}

TEST(OutputName, TheLongestNameIsWrittenAndALongerOneRefusedWithItsReason) {
  ScopedTempDir dir;
  const fs::path folder = PrepareExample(dir);
  ASSERT_EQ(0, RunTalvern(folder).exitCode);
  ASSERT_EQ(0, RunTalvern(folder, "--write-catalog SHORT.QEL").exitCode);
  const std::vector<std::string> before = Listing(folder);
  const fs::path definition = folder / "TALVERN.DEF";
  const std::string standard = ReadFile(definition);
  for (std::size_t length : {255u, 256u}) {
    SCOPED_TRACE(length);
    const std::string name = NameOfLength(length);
    Replace(definition, "TALVERN.DBF  the", name + "  the");
    const std::string summary = ReadFile(folder / "TALVERN.SUM");
    ShellResult run = RunTalvern(folder);
    WriteFile(definition, standard);
    if (length == 255) {
      EXPECT_EQ(0, run.exitCode) << run.err;
      EXPECT_EQ("", run.err);
      EXPECT_EQ(ReadFile(folder / "TALVERN.DBF").substr(4), ReadFile(folder / name).substr(4));
      fs::remove(folder / name);
    } else {
      EXPECT_EQ(1, run.exitCode);
      EXPECT_EQ("talvern: Cannot write " + name + ": File name too long; nothing was replaced\n",
                run.err);
      EXPECT_EQ(summary, ReadFile(folder / "TALVERN.SUM"));
    }
    // No temporary file is left, whichever way it went.
    EXPECT_EQ(before, Listing(folder));
  }

  for (std::size_t length : {255u, 256u}) {
    SCOPED_TRACE("--write-catalog, " + std::to_string(length));
    const std::string name = std::string(length - 4, 'c') + ".qel";
    ShellResult write = RunTalvern(folder, "--write-catalog " + name);
    if (length == 255) {
      EXPECT_EQ(0, write.exitCode) << write.err;
      EXPECT_EQ("", write.err);
      EXPECT_EQ(ReadFile(folder / "SHORT.QEL"), ReadFile(folder / name));
      fs::remove(folder / name);
    } else {
      EXPECT_EQ(1, write.exitCode);
      EXPECT_EQ("talvern: Cannot write " + name + ": File name too long\n", write.err);
    }
    EXPECT_EQ(before, Listing(folder));
  }
}

}  // namespace
}  // namespace talvern
