// Memory that runs out stops a run like any other fault. Runs the built
// binary under an address-space limit on a case that needs more.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"

// The address sanitizer reserves far more address space than any limit
// these runs could work in.
#if defined(__SANITIZE_ADDRESS__)
#define TALVERN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALVERN_ADDRESS_SANITIZER 1
#endif
#endif

namespace talvern {
namespace {

namespace fs = std::filesystem;

// Adds `count` empty files to each of the example's two search folders: a
// listing of them takes some 7 MiB more than the example's run.
void AddFiles(const fs::path& folder, int count) {
  char name[16];
  for (const char* sub : {"files", "archive"}) {
    for (int i = 0; i < count; ++i) {
      std::snprintf(name, sizeof name, "/N%07d.DAT", i);
      int fd = ::open((folder / sub).concat(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_LE(0, fd) << name;
      ::close(fd);
    }
  }
}

// The run stops with one message, removes its temporary files and keeps the
// earlier outputs, wherever memory ran out: in a listing thread (the small
// thread stacks leave room for the threads, not for what they list), in
// the thread that runs the pass (the default stacks leave no room for
// listing threads; or room for the listings, not for the name table), and
// in the write-back.
TEST(OutOfMemory, StopsTheRunAndReplacesNothing) {
#ifdef TALVERN_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit gives";
#endif
  ScopedTempDir dir;
  fs::path folder = PrepareExample(dir);
  ASSERT_EQ(0, RunTalvern(folder).exitCode);
  WriteFile(folder / "NEW.QEL", "an earlier catalog\r\n");
  ASSERT_NO_FATAL_FAILURE(AddFiles(folder, 50000));
  // The runs write beside their outputs only.
  const FolderContents before = ContentsOf(folder, false);

  // The limits of stack and address space, in KiB.
  const char* const kLimits[] = {
      "ulimit -s 256 && ulimit -v 8192",
      "ulimit -v 8192",
      "ulimit -s 256 && ulimit -v 11264",
  };
  for (const char* limits : kLimits) {
    SCOPED_TRACE(limits);
    ShellResult run = RunIn(folder, std::string(limits) + " && " + Quoted(TALVERN_BINARY));
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ("talvern: Out of memory; nothing was replaced\n", run.err);
    EXPECT_NE(std::string::npos, run.out.find("\nOut of memory; nothing was replaced\n"))
        << run.out;
    EXPECT_EQ(std::vector<std::string>{}, ChangedNames(before, ContentsOf(folder, false)));
  }

  // The write-back holds the whole catalog it makes: of 100,000 records some
  // 10 MiB.
  ASSERT_EQ(0, RunTalvern(folder).exitCode);
  const FolderContents written = ContentsOf(folder, false);
  ShellResult write =
      RunIn(folder, "ulimit -v 12288 && " + Quoted(TALVERN_BINARY) + " --write-catalog NEW.QEL");
  EXPECT_EQ(1, write.exitCode);
  EXPECT_EQ("talvern: Out of memory; nothing was replaced\n", write.err);
  EXPECT_EQ("", write.out);
  EXPECT_EQ(std::vector<std::string>{}, ChangedNames(written, ContentsOf(folder, false)));
}

}  // namespace
}  // namespace talvern
