/*
 * Checks the shared test helpers themselves, since a fault in one would mislead the tests built on
 * it. Quoting and the runner go through a real sh; catalog lines and panel counts are compared as
 * plain text.
 */
#include "test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace talvern {
namespace {

TEST(TestUtil, QuotedTextReachesTheCommandAsOneWordUnchanged) {
  for (std::string text : {"", "plain", "it's", "''", "a b\tc", "$HOME `x` \"q\" \\ ; *"}) {
    // printf repeats its format for each argument, so a text that sh split in two would print a
    // second bar.
    ShellResult run = RunShell("printf '%s|' " + Quoted(text));
    EXPECT_EQ(0, run.exitCode) << text << ": " << run.err;
    EXPECT_EQ(text + "|", run.out) << text;
  }
}

TEST(TestUtil, RunShellKeepsOutputErrorAndStatusApart) {
  ShellResult run = RunShell("echo out; echo err >&2; exit 3");
  EXPECT_EQ(3, run.exitCode);
  EXPECT_EQ("out\n", run.out);
  EXPECT_EQ("err\n", run.err);
}

TEST(TestUtil, CatalogLinePutsEachPartInItsColumns) {
  EXPECT_EQ("LT31.LBR         64768 03-19-92 *Automatically extracts and uncompresses filCMP",
            CatalogLine("LT31.LBR", "64768", "03-19-92", '*',
                        "Automatically extracts and uncompresses fil", "CMP"));
  // Width 2 gives 38 columns: the empty date stays blank, `x` is padded to 2 and AB to 3.
  EXPECT_EQ("A                    1           x AB ", CatalogLine("A", "1", "", ' ', "x", "AB", 2));
}

TEST(TestUtil, PanelCountReadsTheCountAfterTheFrame) {
  const std::string screen =
      "title\n"
      "   \u2554\u2550\u2550\u2557\n"
      "   \u2551    10 verified \u2551\n"
      "   \u2551 %123456 offline\u2551\n"
      "   \u2551Interrupted; nothing\n"
      "   \u2551 -----          \u2551\n"
      "no frame\n";
  EXPECT_EQ(10, PanelCount(screen, 1));
  // The % before the digits is skipped.
  EXPECT_EQ(123456, PanelCount(screen, 2));
  EXPECT_EQ(-1, PanelCount(screen, 3));
  EXPECT_EQ(-1, PanelCount(screen, 4));
  EXPECT_EQ(-1, PanelCount(screen, 5));
  EXPECT_EQ(-1, PanelCount("    10 verified\n", 1));
}

}  // namespace
}  // namespace talvern
