// Memory that runs out stops a run like any other fault. Runs the built
// binary under an address-space limit on a case that needs more.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "search/listing_pool.h"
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

// The least address-space limit, in KiB and in steps of 256, in which the
// run in `folder` ends with exit 0 on one CPU; 0 when 64 MiB is not enough.
int LeastFittingLimit(const fs::path& folder) {
  auto fits = [&](int limit) {
    return RunIn(folder, "ulimit -v " + std::to_string(limit) + " && " + OnOneCpu() +
                             Quoted(TALVERN_BINARY))
               .exitCode == 0;
  };
  int low = 4096;  // far too little
  int high = 65536;
  if (!fits(high)) {
    return 0;
  }
  while (high - low > 256) {
    const int middle = (low + high) / 2 / 256 * 256;
    (fits(middle) ? high : low) = middle;
  }
  return high;
}

// The run stops with one message, removes its temporary files and keeps the
// earlier outputs, wherever memory ran out: while listing (in the listing
// threads, then listing again alone), later in the run, with a step less
// room than it needs, and in the write-back.
TEST(OutOfMemory, StopsTheRunAndReplacesNothing) {
#ifdef TALVERN_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit gives";
#endif
  if (!HaveTool("command -v taskset")) {
    GTEST_SKIP() << "taskset is missing";
  }
  ScopedTempDir dir;
  fs::path folder = PrepareExample(dir);
  WriteFile(folder / "NEW.QEL", "an earlier catalog\r\n");
  ASSERT_NO_FATAL_FAILURE(AddFiles(folder, 50000));
  const int least = LeastFittingLimit(folder);
  ASSERT_NE(0, least) << "the run does not fit in 64 MiB";
  // The runs write beside their outputs only.
  const FolderContents before = ContentsOf(folder, false);

  // The limits of stack and address space, in KiB, before the command.
  const std::string kLimits[] = {
      "ulimit -s 256 && ulimit -v 8192 && ",
      "ulimit -v 8192 && ",
      "ulimit -v " + std::to_string(least - 256) + " && " + OnOneCpu(),
  };
  for (const std::string& limits : kLimits) {
    SCOPED_TRACE(limits);
    ShellResult run = RunIn(folder, limits + Quoted(TALVERN_BINARY));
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
  EXPECT_EQ("talvern: Out of memory; nothing was written\n", write.err);
  EXPECT_EQ("", write.out);
  EXPECT_EQ(std::vector<std::string>{}, ChangedNames(written, ContentsOf(folder, false)));
}

// Words for sh to put before a command under which memory runs out once
// `output` has taken its place (tests/shims/memory_shim.cpp).
std::string OutOfMemoryAfter(const std::string& output) {
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  return "env LD_PRELOAD=" + Quoted(TALVERN_MEMORY_SHIM) +
         " TALVERN_OUT_OF_MEMORY_AFTER=" + Quoted(output) + " ASAN_OPTIONS=" +
         Quoted(std::string(sanitizer == nullptr ? "" : sanitizer) + ":verify_asan_link_order=0") +
         " ";
}

// Memory that runs out once both outputs are in place leaves the last
// drawing incomplete, not the run failed: exit 0, with the new files in
// place and nothing said. (Under the preloaded library the screen a pipe is
// given at the end cannot be made, so none is printed.)
TEST(OutOfMemory, AfterTheOutputsAreInPlaceTheRunStillSucceeds) {
  ScopedTempDir dir;
  fs::path folder = PrepareExample(dir);
  ASSERT_EQ(0, RunTalvern(folder).exitCode);
  fs::remove(folder / "files" / "BOOZ.COM");
  const std::string earlier = ReadFile(folder / "TALVERN.DBF");
  ShellResult run = RunIn(folder, OutOfMemoryAfter("TALVERN.SUM") + Quoted(TALVERN_BINARY));
  EXPECT_EQ(0, run.exitCode);
  EXPECT_EQ("", run.err);
  EXPECT_EQ("", run.out);
  EXPECT_NE(std::string::npos, ReadFile(folder / "TALVERN.SUM")
                                   .find("- Error BOOZ.COM     not found, not Offline, removed."));
  EXPECT_EQ(earlier, ReadFile(folder / "TALVERN.DBF.bak"));
  EXPECT_NE(earlier, ReadFile(folder / "TALVERN.DBF"));
  EXPECT_EQ(
      (std::vector<std::string>{"CATALOG.QEL", "TALVERN.DBF", "TALVERN.DBF.bak", "TALVERN.DEF",
                                "TALVERN.SUM", "archive", "files", "setup.sh"}),
      Listing(folder));
}

// The same for the write-back: once its file is in place, memory that runs
// out leaves it written, and its line is told all the same.
TEST(OutOfMemory, AfterTheCatalogIsWrittenTheWriteBackStillSucceeds) {
  ScopedTempDir dir;
  fs::path folder = PrepareExample(dir);
  ASSERT_EQ(0, RunTalvern(folder).exitCode);
  ShellResult expected = RunTalvern(folder, "--write-catalog NEW.QEL");
  ASSERT_EQ(0, expected.exitCode) << expected.err;
  const std::string catalog = ReadFile(folder / "NEW.QEL");
  fs::remove(folder / "NEW.QEL");
  ShellResult run = RunIn(
      folder, OutOfMemoryAfter("NEW.QEL") + Quoted(TALVERN_BINARY) + " --write-catalog NEW.QEL");
  EXPECT_EQ(0, run.exitCode) << run.err;
  EXPECT_EQ("", run.err);
  EXPECT_EQ(expected.out, run.out);
  EXPECT_EQ(catalog, ReadFile(folder / "NEW.QEL"));
}

// The listing threads' stacks take address space only while they list, and
// a run whose threads leave too little room lists again on one: under any
// limit in which the run fits on one thread it fits with them too, however
// many of them the limit has room for. (Threads with stacks as large as the
// main thread's, kept by the C library for the rest of the run, once made
// such a run fail where one with less room ended well.)
TEST(OutOfMemory, ARunThatFitsOnOneThreadFitsWithListingThreads) {
#ifdef TALVERN_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit gives";
#endif
  if (ListingThreads() == 0) {
    GTEST_SKIP() << "one usable CPU: a run makes no listing thread";
  }
  if (!HaveTool("command -v taskset")) {
    GTEST_SKIP() << "taskset is missing";
  }
  ScopedTempDir dir;
  fs::path folder = PrepareExample(dir);
  ASSERT_NO_FATAL_FAILURE(AddFiles(folder, 30000));
  const int least = LeastFittingLimit(folder);
  ASSERT_NE(0, least) << "the run does not fit in 64 MiB";

  // From a step above the least (the threads' allocations interleave, so
  // the heap may lie a little otherwise) to room for 8 more stacks of 1 MiB.
  for (int limit = least + 256; limit <= least + 8192; limit += 256) {
    ShellResult run =
        RunIn(folder, "ulimit -v " + std::to_string(limit) + " && " + Quoted(TALVERN_BINARY));
    EXPECT_EQ(0, run.exitCode) << "ulimit -v " << limit << " (" << least
                               << " KiB fit on one thread): " << run.err;
  }
}

}  // namespace
}  // namespace talvern
