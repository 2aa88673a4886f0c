/*
 * Runs JsonReport against real descriptors and compares the exact bytes that arrive. Change and
 * warning lines wait for Flush, Finish then writes the counts and exit status itself, and a failed
 * Flush leaves an error that status() goes on returning.
 */
#include "convert/json_report.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "model/run_counters.h"
#include "test_util.h"

namespace talvern {
namespace {

// Lines are held until Flush, then the last line goes at once; nothing is
// taken without a descriptor.
TEST(JsonReport, WritesItsLinesInOrderAndTheLastAtOnce) {
  ScopedTempDir dir;
  const std::string path = (dir.path() / "out.jsonl").string();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  JsonReport report(fd);
  // Names come padded with spaces to twelve characters; the padding must not reach the JSON, so
  // this one is expected as GONE.TXT.
  report.Removed("GONE.TXT    ");
  report.DateAdjusted("A.TXT       ", "FILES\\", "07-21-90", "08/02/90");
  report.SizeAdjusted("A.TXT       ", "FILES\\", 800, 960);
  report.Added("NEW.TXT     ", "ARC\\");
  report.Warning("search folder GONE\\ does not exist");
  EXPECT_EQ("", ReadFile(path));
  ASSERT_EQ("ok", TextOf(report.Flush()));
  // Five different values, so that a count written under another's key shows in the comparison.
  RunCounters counters{1, 2, 3, 4, 5};
  report.Finish(counters, 0);
  ::close(fd);
  EXPECT_EQ(
      "{\"change\":\"removed\",\"name\":\"GONE.TXT\"}\n"
      "{\"change\":\"date\",\"name\":\"A.TXT\",\"folder\":\"FILES\\\\\",\"catalog\":\"07-21-90\","
      "\"disk\":\"08/02/90\"}\n"
      "{\"change\":\"size\",\"name\":\"A.TXT\",\"folder\":\"FILES\\\\\",\"catalog\":800,"
      "\"disk\":960}\n"
      "{\"change\":\"added\",\"name\":\"NEW.TXT\",\"folder\":\"ARC\\\\\"}\n"
      "{\"warning\":\"search folder GONE\\\\ does not exist\"}\n"
      "{\"counts\":{\"verified\":1,\"offline\":2,\"added\":3,\"removed\":4,\"placed\":5},"
      "\"exit\":0}\n",
      ReadFile(path));

  JsonReport none;
  none.Removed("GONE.TXT");
  EXPECT_FALSE(none.enabled());
  EXPECT_EQ("ok", TextOf(none.Flush()));
}

// A write that fails is an output error, kept, and later lines are dropped.
TEST(JsonReport, AWriteThatFailsIsKept) {
  // /dev/full opens normally and fails writes with ENOSPC, so the error first shows in Flush.
  const int fd = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  JsonReport report(fd);
  report.Removed("GONE.TXT");
  EXPECT_EQ("Cannot write standard output: No space left on device", TextOf(report.Flush()));
  report.Removed("MORE.TXT");
  EXPECT_EQ("Cannot write standard output: No space left on device", TextOf(report.status()));
  // The call only has to return on a report that has already failed; no output is checked.
  report.Fail("Interrupted", 130);
  ::close(fd);
}

}  // namespace
}  // namespace talvern
