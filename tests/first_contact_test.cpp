// What a user meets first, on the built binary: a folder without the
// definition, wrong options, -C, and results that cannot be printed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

const std::string kBinary = Quoted(TALVERN_BINARY);

// Gives the whole of standard error, newline included, so the comparisons also fail on any extra
// output. The folder goes in exactly as passed: the caller picks the spelling the program is
// expected to print.
std::string NoDefinition(const std::string& folder) {
  return "talvern: no TALVERN.DEF in " + folder +
         " (run talvern in the folder that holds it, or use -C FOLDER)\n";
}

TEST(FirstContact, AFolderWithoutTheDefinitionIsNamedBeforeAnythingIsShown) {
  ScopedTempDir dir;
  fs::path empty = dir.path() / "empty";
  fs::create_directory(empty);
  // Started without -C, the program has only its current folder to name, so the expected path is
  // the absolute one with links resolved. A temporary folder reached through a link would
  // otherwise compare unequal.
  const std::string here = NoDefinition(fs::canonical(empty).string());
  // The plain run and the catalog command must both stop at the same check, with status 2 and
  // nothing on standard output.
  for (const char* arguments : {"", "--write-catalog NEW.QEL"}) {
    SCOPED_TRACE(arguments);
    ShellResult run = RunTalvern(empty, arguments);
    EXPECT_EQ(2, run.exitCode);
    EXPECT_EQ("", run.out);
    EXPECT_EQ(here, run.err);
    // With -C the folder is named as it was given.
    ShellResult elsewhere = RunIn(dir.path(), kBinary + " -C empty " + arguments);
    EXPECT_EQ(2, elsewhere.exitCode);
    EXPECT_EQ("", elsewhere.out);
    EXPECT_EQ(NoDefinition("empty"), elsewhere.err);
  }
  // Four runs have been made by now, two in the folder and two through -C. Not even NEW.QEL may
  // have been left behind.
  EXPECT_EQ(std::vector<std::string>{}, Listing(empty));

  // The name matches in any case, as the reader finds it.
  fs::path folder = PrepareExample(dir);
  fs::rename(folder / "TALVERN.DEF", folder / "talvern.def");
  ShellResult lower = RunTalvern(folder);
  EXPECT_EQ(0, lower.exitCode) << lower.err;

  // A name that is there but cannot be read is the reader's to report.
  fs::remove(folder / "talvern.def");
  // The link's name is in the folder but its target is not, so looking for the name succeeds and
  // only opening it fails. That is why the message expected here is the reader's and not the one
  // from NoDefinition.
  fs::create_symlink("nowhere", folder / "TALVERN.DEF");
  ShellResult dangling = RunTalvern(folder);
  EXPECT_EQ(2, dangling.exitCode);
  EXPECT_EQ("talvern: File not found: TALVERN.DEF; nothing was replaced\n", dangling.err);
}

TEST(FirstContact, OptionsSpeakAsTheGnuToolsDo) {
  ScopedTempDir dir;
  fs::path folder = PrepareExample(dir);
  // Taken before the first wrong option and compared after the last, so a file made or removed by
  // any of the runs shows.
  const std::vector<std::string> before = Listing(folder);
  struct Case {
    const char* arguments;
    const char* complaint;
  };
  // A long option may be shortened while it stays unique: --d begins both --directory and
  // --dry-run, so it is refused with the two listed.
  const Case kCases[] = {
      {"--bogus", "unrecognized option '--bogus'"},
      {"-q", "invalid option -- 'q'"},
      {"--help=foo", "option '--help' doesn't allow an argument"},
      {"foo", "unexpected argument 'foo'"},
      {"-C", "-C needs the name of the folder to run in"},
      {"--d", "option '--d' is ambiguous; possibilities: '--directory' '--dry-run'"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.arguments);
    ShellResult run = RunTalvern(folder, c.arguments);
    EXPECT_EQ(2, run.exitCode);
    EXPECT_EQ("", run.out);
    EXPECT_EQ("talvern: " + std::string(c.complaint) + "\nTry 'talvern --help'.\n", run.err);
  }
  EXPECT_EQ(before, Listing(folder));

  ShellResult version = RunTalvern(folder, "--version");
  EXPECT_EQ(0, version.exitCode);
  EXPECT_EQ(
      "talvern 0.6\n"
      "Copyright (C) 2026 The TALVERN Group\n"
      "License MIT: <https://opensource.org/licenses/MIT>\n"
      "There is NO WARRANTY, to the extent permitted by law.\n",
      version.out);
}

// The reference folder is run from inside, first plain and then with --write-catalog. Each
// spelling below repeats the two commands in that order on a fresh example, so both catalogs are
// written from a folder in the same state.
TEST(FirstContact, DirectoryRunsTheCommandsAsIfStartedThere) {
  ScopedTempDir reference;
  fs::path example = PrepareExample(reference);
  ShellResult plain = RunTalvern(example);
  ASSERT_EQ(0, plain.exitCode) << plain.err;
  ShellResult plainWrite = RunTalvern(example, "--write-catalog NEW.QEL");
  ASSERT_EQ(0, plainWrite.exitCode) << plainWrite.err;

  // The last spelling gives the option twice: the second folder is taken relative to the first, so
  // . and then run ends in run.
  for (const char* arguments :
       {"-C run", "-Crun", "--directory=run", "--directory run", "-C . --directory run"}) {
    SCOPED_TRACE(arguments);
    ScopedTempDir dir;
    fs::path folder = PrepareExample(dir);
    ShellResult run = RunIn(dir.path(), kBinary + " " + arguments);
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ("", run.err);
    EXPECT_EQ(plain.out, run.out);
    EXPECT_EQ(ReadFile(example / "TALVERN.SUM"), ReadFile(folder / "TALVERN.SUM"));
    EXPECT_EQ(ReadFile(example / "TALVERN.DBF"), ReadFile(folder / "TALVERN.DBF"));

    // A relative FILE is in the folder -C names.
    ShellResult write = RunIn(dir.path(), kBinary + " " + arguments + " --write-catalog NEW.QEL");
    EXPECT_EQ(0, write.exitCode) << write.err;
    EXPECT_EQ(plainWrite.out, write.out);
    EXPECT_EQ(ReadFile(example / "NEW.QEL"), ReadFile(folder / "NEW.QEL"));
    // Had NEW.QEL been resolved against the starting folder, it would be listed here beside run.
    EXPECT_EQ(std::vector<std::string>{"run"}, Listing(dir.path()));
  }

  ScopedTempDir dir;
  fs::path folder = PrepareExample(dir);
  struct Case {
    const char* arguments;
    const char* message;
  };
  // In the third case the folders are joined in the message: run can be entered, missing is then
  // sought inside it, and the error names run/missing.
  const Case kCases[] = {
      {"-C missing", "cannot change to folder missing: No such file or directory"},
      {"-C run/TALVERN.DEF", "cannot change to folder run/TALVERN.DEF: Not a directory"},
      {"-C run -C missing --write-catalog NEW.QEL",
       "cannot change to folder run/missing: No such file or directory"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.arguments);
    ShellResult run = RunIn(dir.path(), kBinary + " " + c.arguments);
    EXPECT_EQ(2, run.exitCode);
    EXPECT_EQ("", run.out);
    EXPECT_EQ("talvern: " + std::string(c.message) + "\n", run.err);
  }
  EXPECT_EQ(std::vector<std::string>{"run"}, Listing(dir.path()));
  // The example has not been run yet, so a TALVERN.DBF would mean that a failed -C still let the
  // run go ahead.
  EXPECT_FALSE(fs::exists(folder / "TALVERN.DBF"));
}

TEST(FirstContact, AResultThatCannotBePrintedFailsButTheRunsScreenDoesNot) {
  ScopedTempDir dir;
  fs::path folder = PrepareExample(dir);
  // The run's screen is no result: a run whose screen is lost still ends
  // normally and replaces its files.
  ShellResult run = RunTalvern(folder, ">/dev/full");
  EXPECT_EQ(0, run.exitCode) << run.err;
  EXPECT_EQ("", run.err);
  ASSERT_TRUE(fs::exists(folder / "TALVERN.DBF"));

  // Writes the same catalog with a working standard output, as the reference for the bytes of
  // NEW.QEL below.
  ShellResult printed = RunTalvern(folder, "--write-catalog PRINTED.QEL");
  ASSERT_EQ(0, printed.exitCode) << printed.err;
  // Every write to /dev/full fails with ENOSPC, but opening it succeeds, so the loss shows only
  // once output is written. The status is 1, where wrong options and folders give 2.
  ShellResult full = RunTalvern(folder, "--write-catalog NEW.QEL >/dev/full");
  EXPECT_EQ(1, full.exitCode);
  EXPECT_EQ(
      "talvern: cannot write to standard output: No space left on device (NEW.QEL was "
      "written)\n",
      full.err);
  // The catalog must be complete although its printed result was lost, as the message claims.
  EXPECT_EQ(ReadFile(folder / "PRINTED.QEL"), ReadFile(folder / "NEW.QEL"));

  // Help writes no file, so the message ends without the note in parentheses.
  ShellResult help = RunTalvern(folder, "--help >/dev/full");
  EXPECT_EQ(1, help.exitCode);
  EXPECT_EQ("talvern: cannot write to standard output: No space left on device\n", help.err);
}

}  // namespace
}  // namespace talvern
