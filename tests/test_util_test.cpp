#include "test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace talvern {
namespace {

TEST(TestUtil, QuotedTextReachesTheCommandAsOneWordUnchanged) {
  for (std::string text : {"", "plain", "it's", "''", "a b\tc", "$HOME `x` \"q\" \\ ; *"}) {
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

}  // namespace
}  // namespace talvern
