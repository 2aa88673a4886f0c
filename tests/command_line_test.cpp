/*
 * Checks how ReadCommandLine turns a program's arguments into a CommandLine. Read builds an argv
 * from plain words, and table-driven tests compare the action, the collected values and the flags,
 * or the complaint when the arguments are wrong. They cover short, joined, long and abbreviated
 * options, the order in which faults are reported, and which options may be combined. The last
 * test covers the operands of --init along with --exclude and --json.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvern {
namespace {

// Reads `words` as the arguments after the program's name.
CommandLine Read(std::vector<std::string> words) {
  // The program's name goes in before any pointer is taken, because inserting into the vector
  // moves the strings and would leave earlier pointers dangling.
  words.insert(words.begin(), "talvern");
  std::vector<char*> argv;
  for (std::string& word : words) {
    // The words are the function's own copy, so these writable pointers stay good until
    // ReadCommandLine returns.
    argv.push_back(word.data());
  }
  // A null pointer ends argv, as it does for main, but argc does not count it: {"-n"} gives argc 2
  // and three pointers.
  argv.push_back(nullptr);
  return ReadCommandLine(static_cast<int>(words.size()), argv.data());
}

TEST(CommandLine, DirectoryComesInEveryFormAndStacksInOrder) {
  // The flags default to false, so a row names force and strict only when it expects one of them.
  struct Case {
    std::vector<std::string> words;
    CommandAction action;
    std::vector<std::string> directories;
    bool force = false;
    bool strict = false;
  };
  // In "-nfCrun" the letters n and f are flags, while C takes the rest of the word, "run", as its
  // value. A long option may be shortened as far as it stays unique: "--dir" works, but "--d"
  // would also fit --dry-run.
  const Case kCases[] = {
      {{}, CommandAction::kRun, {}},
      {{"-n"}, CommandAction::kDryRun, {}},
      {{"--dry-run", "-C", "run"}, CommandAction::kDryRun, {"run"}},
      {{"-nCrun"}, CommandAction::kDryRun, {"run"}},
      {{"--dry"}, CommandAction::kDryRun, {}},
      {{"-f"}, CommandAction::kRun, {}, true},
      {{"-nfCrun", "--strict"}, CommandAction::kDryRun, {"run"}, true, true},
      {{"--for", "--str"}, CommandAction::kRun, {}, true, true},
      {{"-C", "run"}, CommandAction::kRun, {"run"}},
      {{"-Crun"}, CommandAction::kRun, {"run"}},
      {{"--directory=run"}, CommandAction::kRun, {"run"}},
      {{"--directory", "run"}, CommandAction::kRun, {"run"}},
      {{"--dir=run"}, CommandAction::kRun, {"run"}},
      {{"-C", "/a", "--directory", "b", "-Cc"}, CommandAction::kRun, {"/a", "b", "c"}},
      {{"--write-catalog", "NEW.QEL", "-C", "run"}, CommandAction::kWriteCatalog, {"run"}},
      {{"-C", "run", "--help"}, CommandAction::kShowHelp, {"run"}},
      // A value that looks like an option is still the folder's name.
      {{"-C", "--help"}, CommandAction::kRun, {"--help"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    CommandLine command = Read(c.words);
    EXPECT_EQ(c.action, command.action) << command.complaint;
    // Order matters here: repeated folders are kept as given, neither merged nor replaced by the
    // last one.
    EXPECT_EQ(c.directories, command.directories);
    EXPECT_EQ(c.force, command.force);
    EXPECT_EQ(c.strict, command.strict);
  }
  // The table does not look at catalogFile, so the "=" form is checked here, after another option.
  EXPECT_EQ("NEW.QEL", Read({"-C", "run", "--write-catalog=NEW.QEL"}).catalogFile);
}

TEST(CommandLine, TheFirstWrongArgumentIsNamed) {
  struct Case {
    std::vector<std::string> words;
    const char* complaint;
  };
  // A valid option does not hide a later fault: "-hq" fails on q although h is known. Complaints
  // about a missing value or a conflict use the full name even for an abbreviation, so "--excl" is
  // reported as --exclude. A conflict names its two options in the same order whichever came
  // first: "--init", "-n" gives --dry-run and then --init.
  const Case kCases[] = {
      {{"--bogus"}, "unrecognized option '--bogus'"},
      {{"--bogus=1"}, "unrecognized option '--bogus=1'"},
      {{"-q"}, "invalid option -- 'q'"},
      {{"-hq"}, "invalid option -- 'q'"},
      {{"--help=foo"}, "option '--help' doesn't allow an argument"},
      {{"--vers=2"}, "option '--version' doesn't allow an argument"},
      {{"foo"}, "unexpected argument 'foo'"},
      {{"-"}, "unexpected argument '-'"},
      {{"--", "--help"}, "unexpected argument '--help'"},
      {{"--version", "extra", "more"}, "unexpected argument 'extra'"},
      // Options are read before the operands that getopt moves behind them.
      {{"extra", "-y", "--bogus"}, "invalid option -- 'y'"},
      {{"-C"}, "-C needs the name of the folder to run in"},
      {{"--directory"}, "--directory needs the name of the folder to run in"},
      {{"--write-catalog"}, "--write-catalog needs the name of the catalog to write"},
      {{"--write-catalog="}, "--write-catalog needs the name of the catalog to write"},
      {{"--write-catalog", ""}, "--write-catalog needs the name of the catalog to write"},
      {{"-C", "run", "--write="}, "--write-catalog needs the name of the catalog to write"},
      {{"--write-catalog", "A", "--write-catalog", "B", "extra"},
       "--write-catalog takes one catalog to write"},
      // The write-back writes only its FILE: there is no dry run of it.
      {{"-n", "--write-catalog", "NEW.QEL"},
       "options --dry-run and --write-catalog cannot be used together"},
      {{"--write-catalog=NEW.QEL", "--dry-run", "--help"},
       "options --dry-run and --write-catalog cannot be used together"},
      {{"--dry-run=yes"}, "option '--dry-run' doesn't allow an argument"},
      // Nor is there a database to replace, or a warning before FILE is.
      {{"--write-catalog", "NEW.QEL", "-f"},
       "options --force and --write-catalog cannot be used together"},
      {{"--strict", "--write-catalog", "NEW.QEL"},
       "options --strict and --write-catalog cannot be used together"},
      {{"--strict=yes"}, "option '--strict' doesn't allow an argument"},
      // An abbreviation of two options names both, as glibc's getopt does.
      {{"--d"}, "option '--d' is ambiguous; possibilities: '--directory' '--dry-run'"},
      {{"--d=run"}, "option '--d' is ambiguous; possibilities: '--directory' '--dry-run'"},
      {{"-x"}, "-x needs a pattern of names to leave out"},
      {{"--exclude"}, "--exclude needs a pattern of names to leave out"},
      {{"--exclude="}, "--exclude needs a pattern of names to leave out"},
      {{"--exclude", ""}, "--exclude needs a pattern of names to leave out"},
      {{"-x", ""}, "-x needs a pattern of names to leave out"},
      {{"--excl", ""}, "--exclude needs a pattern of names to leave out"},
      {{"FOLDER"}, "unexpected argument 'FOLDER'"},
      {{"--init", "-n"}, "options --dry-run and --init cannot be used together"},
      {{"--init", "--json"}, "options --init and --json cannot be used together"},
      {{"--init", "--write-catalog", "A"},
       "options --init and --write-catalog cannot be used together"},
      {{"--json", "--write-catalog", "A"},
       "options --json and --write-catalog cannot be used together"},
      {{"-x", "*.TXT", "--write-catalog", "A"},
       "options --exclude and --write-catalog cannot be used together"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    CommandLine command = Read(c.words);
    // Holds for the rows with --help or --version too: a wrong argument wins over a request for
    // help.
    EXPECT_EQ(CommandAction::kBadUsage, command.action);
    EXPECT_EQ(c.complaint, command.complaint);
  }
}

// --init takes the folders to search as operands, and the run's options
// that decide what is added or how the outcome is told combine with it and
// with each other as a user writes them.
TEST(CommandLine, InitTakesFoldersAndTheRunItsExclusionsAndJson) {
  // Operands and options are mixed on purpose. Each -x takes only the word after it, so ARCHIVE is
  // a folder again and not a second pattern.
  CommandLine init = Read({"--init", "FILES", "-x", "INDEX.TXT", "ARCHIVE", "--exclude=*.BAK"});
  EXPECT_EQ(CommandAction::kInit, init.action) << init.complaint;
  // The extra parentheses are needed: the preprocessor does not group by braces and would split
  // the macro's arguments at the comma in the list.
  EXPECT_EQ((std::vector<std::string>{"FILES", "ARCHIVE"}), init.folders);
  EXPECT_EQ((std::vector<std::string>{"INDEX.TXT", "*.BAK"}), init.excludes);
  // "--in" is enough to select --init, and -C beside it leaves the action unchanged.
  EXPECT_EQ(CommandAction::kInit, Read({"--in", "-C", "run"}).action);
  // Naming no folder is allowed and gives an empty list rather than a complaint.
  EXPECT_EQ(std::vector<std::string>{}, Read({"--init"}).folders);

  // The pattern is given joined to -x and as the word after an abbreviated --exclude. Neither the
  // patterns nor --json changes the action, which stays the dry run.
  CommandLine run = Read({"--json", "-n", "-xINDEX.TXT", "--excl", "FILES\\OLD*"});
  EXPECT_EQ(CommandAction::kDryRun, run.action) << run.complaint;
  EXPECT_TRUE(run.json);
  EXPECT_EQ((std::vector<std::string>{"INDEX.TXT", "FILES\\OLD*"}), run.excludes);
  // Without the option, json must be false, not left unset.
  EXPECT_FALSE(Read({}).json);
}

}  // namespace
}  // namespace talvern
