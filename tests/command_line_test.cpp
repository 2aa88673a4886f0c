#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvern {
namespace {

// Reads `words` as the arguments after the program's name.
CommandLine Read(std::vector<std::string> words) {
  words.insert(words.begin(), "talvern");
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  return ReadCommandLine(static_cast<int>(words.size()), argv.data());
}

TEST(CommandLine, DirectoryComesInEveryFormAndStacksInOrder) {
  struct Case {
    std::vector<std::string> words;
    CommandAction action;
    std::vector<std::string> directories;
  };
  const Case kCases[] = {
      {{}, CommandAction::kRun, {}},
      {{"-n"}, CommandAction::kDryRun, {}},
      {{"--dry-run", "-C", "run"}, CommandAction::kDryRun, {"run"}},
      {{"-nCrun"}, CommandAction::kDryRun, {"run"}},
      {{"--dry"}, CommandAction::kDryRun, {}},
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
    EXPECT_EQ(c.directories, command.directories);
  }
  EXPECT_EQ("NEW.QEL", Read({"-C", "run", "--write-catalog=NEW.QEL"}).catalogFile);
}

TEST(CommandLine, TheFirstWrongArgumentIsNamed) {
  struct Case {
    std::vector<std::string> words;
    const char* complaint;
  };
  const Case kCases[] = {
      {{"--bogus"}, "unrecognized option '--bogus'"},
      {{"--bogus=1"}, "unrecognized option '--bogus=1'"},
      {{"-x"}, "invalid option -- 'x'"},
      {{"-hx"}, "invalid option -- 'x'"},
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
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    CommandLine command = Read(c.words);
    EXPECT_EQ(CommandAction::kBadUsage, command.action);
    EXPECT_EQ(c.complaint, command.complaint);
  }
}

}  // namespace
}  // namespace talvern
