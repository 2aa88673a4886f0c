/*
 * Runs SummaryReport on real files in a scratch folder, checking the exact bytes it writes and
 * what becomes of a file already under the target name. A report is opened, written and closed,
 * and its output is then handed to DiskOutputs, whose Commit puts it under the target name. Until
 * then the lines sit in a temporary file beside the target, which goes when an uncommitted report
 * is destroyed.
 */
#include "summary/summary_report.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "commit/run_outputs.h"
#include "commit/temporary_files.h"
#include "model/definition.h"
#include "model/run_counters.h"
#include "test_util.h"

namespace talvern {
namespace {

TEST(SummaryReport, WritesEachLineWithItsExactTextAndCrLf) {
  ScopedTempDir dir;
  SummaryReport report;
  ASSERT_TRUE(report.Open(dir.path() / "TALVERN.SUM").ok());
  report.WriteDateAdjust("A.TXT       ", "01-05-88", "02/06/89");
  report.WriteSizeAdjust("A.TXT       ", 800, 960);
  // Sizes stand in eight columns: 69999 gets three spaces of padding, while the nine digits of
  // 123456789 do not fit and are written whole behind a percent sign.
  report.WriteSizeAdjust("BIG.DAT     ", 69999, 123456789);
  report.WriteRemoval("GONE.COM    ");
  report.WriteAdded("NEW.TXT     ");
  Definition definition;
  definition.catalogName = "CAT\\QEL.TXT";
  definition.databaseName = "out\\files";
  // The offline and removed counts are not set here, and the expected block shows them as 0.
  // Counts there take five columns, so 12 has three spaces before it.
  RunCounters counters;
  counters.verified = 3;
  counters.added = 12;
  counters.totalPlaced = 15;
  report.WriteSummaryBlock(definition, counters);
  ASSERT_TRUE(report.Close().ok());
  std::vector<std::string> warnings;
  ASSERT_TRUE(DiskOutputs().Commit({&report.output()}, &warnings, CommitOrder::kAsListed).ok());
  EXPECT_EQ(std::vector<std::string>{}, warnings);

  std::string expected = CrLf({
      "+ Error A.TXT        date was 01-05-88 but adjusted to 02/06/89",
      "+ Error A.TXT        size was      800 but adjusted to      960",
      "+ Error BIG.DAT      size was    69999 but adjusted to %123456789",
      "- Error GONE.COM     not found, not Offline, removed.",
      "+ Error NEW.TXT     , was located and added.",
      "The following summary indicates the potential changes made to ",
      "CAT\\QEL.TXT if a new one is created from your dBASE III",
      "compatable program:",
      "    3 pre-existing file(s) verified, and/or adjusted.",
      "    0 pre-verified file(s) assumed to be offline.",
      "   12 file(s) added to the data base.",
      "    0 file(s) removed from the data base.",
      "-----",
      "   15 Total files placed into out\\files",
  });
  EXPECT_EQ(expected, ReadFile(dir.path() / "TALVERN.SUM"));
}

TEST(SummaryReport, TheEarlierFileStaysUntilCommit) {
  ScopedTempDir dir;
  const std::filesystem::path path = dir.path() / "TALVERN.SUM";
  WriteFile(path, "earlier\r\n");
  {
    SummaryReport report;
    ASSERT_TRUE(report.Open(path).ok());
    report.WriteRemoval("GONE.COM    ");
    ASSERT_TRUE(report.Close().ok());
    EXPECT_EQ("earlier\r\n", ReadFile(path));
    std::vector<std::string> names = Listing(dir.path());
    ASSERT_EQ(2u, names.size());
    // The temporary name begins with a dot, which sorts before the T of TALVERN.SUM, so it is
    // expected first.
    EXPECT_TRUE(IsTemporaryName(names[0])) << names[0];
    // Never committed: the temporary file goes with the report.
  }
  EXPECT_EQ("earlier\r\n", ReadFile(path));
  EXPECT_EQ(std::vector<std::string>{"TALVERN.SUM"}, Listing(dir.path()));

  SummaryReport report;
  ASSERT_TRUE(report.Open(path).ok());
  report.WriteRemoval("GONE.COM    ");
  ASSERT_TRUE(report.Close().ok());
  std::vector<std::string> warnings;
  ASSERT_TRUE(DiskOutputs().Commit({&report.output()}, &warnings, CommitOrder::kAsListed).ok());
  EXPECT_TRUE(report.output().committed());
  EXPECT_EQ(CrLf({"- Error GONE.COM     not found, not Offline, removed."}), ReadFile(path));
  EXPECT_EQ(std::vector<std::string>{"TALVERN.SUM"}, Listing(dir.path()));
}

TEST(SummaryReport, AFileSizeLimitIsReportedAsDiskFullAndReplacesNothing) {
  ScopedTempDir dir;
  const std::filesystem::path path = dir.path() / "TALVERN.SUM";
  WriteFile(path, "earlier\r\n");
  rlimit saved{};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
  // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with an
  // error that the report can pass on.
  void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
  // soft one again afterwards.
  limited.rlim_cur = 4096;
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limited));
  // Results are kept in locals and checked after the limit and the signal handler are restored,
  // because an ASSERT returning early would leave both changed for later tests. Starting as true
  // makes a failed Open fail the test too.
  bool closed = true;
  std::string error;
  {
    SummaryReport report;
    if (report.Open(path).ok()) {
      // Each line is 44 characters plus CR LF, so 2000 of them come to 92000 bytes, far past the
      // limit of 4096.
      for (int i = 0; i < 2000; ++i) {
        report.WriteAdded("NEW.TXT     ");
      }
      // The results of the writes are not looked at one by one; the failure is taken from Close.
      Status status = report.Close();
      closed = status.ok();
      error = closed ? "" : status.error().text;
    }
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(closed);
  EXPECT_EQ("Disk full writing TALVERN.SUM", error);
  EXPECT_EQ("earlier\r\n", ReadFile(path));
  EXPECT_EQ(std::vector<std::string>{"TALVERN.SUM"}, Listing(dir.path()));
}

TEST(SummaryReport, OpenFailureNamesTheFault) {
  ScopedTempDir dir;
  SummaryReport report;
  // The folder "missing" is never created, so Open has nowhere to make its file.
  Status status = report.Open(dir.path() / "missing" / "TALVERN.SUM");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(ErrorKind::kOutput, status.error().kind);
  EXPECT_NE(std::string::npos, status.error().text.find("TALVERN.SUM"));
}

}  // namespace
}  // namespace talvern
