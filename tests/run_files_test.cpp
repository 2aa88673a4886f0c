#include "reconcile/run_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "files/file_system.h"
#include "model/definition.h"
#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

// Every file of the run that is there, found as the run finds its names
// (without regard to case, ".DBF" added), and none for names not there.
TEST(RunFiles, TheRunsFilesThatAreThere) {
  ScopedTempDir dir;
  const fs::path& top = dir.path();
  const char* kThere[] = {"TALVERN.DEF", "talvern.ign", "CAT.QEL",        "CAT.QEL.bak",
                          "TALVERN.SUM", "sub/OUT.DBF", "sub/OUT.DBF.bak"};
  for (const char* name : kThere) {
    WriteFile(top / name, name);
  }
  WriteFile(top / "OTHER.TXT", "not the run's");
  Definition definition;
  definition.catalogName = "cat.qel";
  definition.databaseName = "SUB\\OUT";
  const std::vector<FileIdentity> found = RunFileIdentities(FileSystem(top), definition);
  EXPECT_EQ(std::size(kThere), found.size());
  for (const char* name : kThere) {
    EXPECT_NE(found.end(), std::find(found.begin(), found.end(), *IdentityOf(top / name))) << name;
  }
  EXPECT_EQ(found.end(), std::find(found.begin(), found.end(), *IdentityOf(top / "OTHER.TXT")));
}

}  // namespace
}  // namespace talvern
