// The dry run (-n) of the built binary: what a run's TALVERN.SUM would hold
// on standard output, a run's messages and exit statuses, and every file
// left as it was.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

// A summary's text as the dry run prints it, for text of ASCII bytes: each
// CR LF a LF.
std::string AsPrinted(std::string text) {
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
    text.erase(at, 1);
    ++at;
  }
  return text;
}

const std::string kExampleSummary =
    ExampleSummary({"README.TXT", "TYPESQ.COM", "UU.LBR", "VLU108.ARC"}, 10);

// Under the fault shim's forbid-changes, any call that would change a file
// ends the program with this status, naming the call.
constexpr int kForbiddenExit = 86;

// In each state of the folder (before any run, and after one whose
// database was edited since, the dry run forced as the run is, with a
// temporary file left by a killed run), from the folder and with -C: the
// summary a run then writes, and on standard error what a run would say,
// with "would"; not one file, time or mode changes, and no call is made
// that would change one.
TEST(DryRun, PrintsTheSummaryARunWritesAndChangesNothing) {
  struct Case {
    const char* what;
    bool earlierRun;
    const char* from;  // where the dry run starts, in the scratch folder
    const char* arguments;
  };
  const Case kCases[] = {
      {"before any run", false, "run", "-n"},
      {"after an edited run", true, "run", "--dry-run --force"},
      {"with -C", true, ".", "-n -f -C run"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    const fs::path folder = PrepareExample(dir);
    std::string err;
    if (c.earlierRun) {
      ASSERT_EQ(0, RunTalvern(folder).exitCode);
      ShellResult older = RunIn(folder, "touch -d '1 hour ago' TALVERN.SUM CATALOG.QEL");
      ASSERT_EQ(0, older.exitCode) << older.err;
      err +=
          "talvern: TALVERN.DBF was changed after the run that wrote it; the earlier file "
          "would be kept as TALVERN.DBF.bak, which the next run replaces\n";
    }
    WriteFile(folder / ".talvern-left00", "left by a killed run");
    err = "talvern: would remove " + (folder / ".talvern-left00").string() +
          ", left by a run that did not end\n" + err;
    const FolderContents contents = ContentsOf(dir.path());
    const FolderContents facts = FactsOf(dir.path());

    ShellResult dry = RunIn(dir.path() / c.from, WithFaults("forbid-changes") +
                                                     Quoted(TALVERN_BINARY) + " " + c.arguments);
    EXPECT_EQ(0, dry.exitCode);
    EXPECT_EQ(AsPrinted(kExampleSummary), dry.out);
    EXPECT_EQ(err, dry.err);
    EXPECT_EQ(std::vector<std::string>{}, ChangedNames(contents, ContentsOf(dir.path())));
    EXPECT_EQ(std::vector<std::string>{}, ChangedNames(facts, FactsOf(dir.path())));

    // What the run then writes is what the dry run printed.
    ASSERT_EQ(0, RunTalvern(folder, c.earlierRun ? "--force" : "").exitCode);
    EXPECT_EQ(dry.out, AsPrinted(ReadFile(folder / "TALVERN.SUM")));
  }
  // The shim does stop a run that changes a file.
  ScopedTempDir dir;
  const fs::path folder = PrepareExample(dir);
  ShellResult run = RunIn(folder, WithFaults("forbid-changes") + Quoted(TALVERN_BINARY));
  EXPECT_EQ(kForbiddenExit, run.exitCode) << run.err;
}

// Each byte of a name goes out as the character the PC shows for it, so an
// escape sequence in the catalog cannot work on the terminal.
TEST(DryRun, ControlBytesOfANameArePrintedAsTheirCharacters) {
  ScopedTempDir dir;
  const fs::path folder = dir.path() / "run";
  fs::create_directories(folder / "FILES");
  WriteFile(folder / "TALVERN.DEF",
            DefinitionText({.catalog = "CAT.QEL", .searchList = {"FILES\\"}}));
  const std::string name = "\x1b[2J\x81\x07.TXT";
  WriteFile(folder / "CAT.QEL", CatalogLine(name, "1", "01-01-90", ' ', "gone", "CMP") + "\r\n");
  ShellResult dry = RunTalvern(folder, "-n");
  ASSERT_EQ(0, dry.exitCode) << dry.err;
  // ESC is a left arrow, 0x81 u with diaeresis, BEL a bullet.
  const std::string line = "- Error \u2190[2J\u00fc\u2022.TXT   not found, not Offline, removed.\n";
  EXPECT_EQ(line, dry.out.substr(0, line.size()));
  for (char c : dry.out) {
    EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n') << int(c);
  }
  const std::vector<std::string> names{"CAT.QEL", "FILES", "TALVERN.DEF"};
  EXPECT_EQ(names, Listing(folder));
}

// Faults and warnings are those of a run, with its exit statuses, in the
// words of a run that replaced nothing where a run's say what it did; a
// dry run that fails prints nothing on standard output, so it cannot pass
// for one that went through.
TEST(DryRun, SaysWhatARunSaysWithItsExitStatus) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
    int exitCode;
    std::string dryRunErr;  // when it is not the run's
  };
  const Case kCases[] = {
      {"a broken TALVERN.DEF",
       [](const fs::path& folder) {
         Replace(folder / "TALVERN.DEF", "43  description", "none  description");
       },
       2, ""},
      {"a record that does not fit",
       [](const fs::path& folder) { MakeFile(folder / "files" / "HUGE.ISO", 1'000'000'000); }, 1,
       ""},
      {"a folder at the database's name",
       [](const fs::path& folder) { fs::create_directory(folder / "TALVERN.DBF"); }, 1, ""},
      {"a search folder that does not exist",
       [](const fs::path& folder) { fs::remove_all(folder / "archive"); }, 0,
       "talvern: warning: search folder ARCHIVE\\ (TALVERN.DEF line 21) does not exist; its "
       "entries would be counted as removed\n"},
      {"a search folder that holds no file",
       [](const fs::path& folder) {
         fs::remove_all(folder / "archive");
         fs::create_directory(folder / "archive");
       },
       0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    const fs::path real = dir.path() / "real";
    const fs::path dry = dir.path() / "dry";
    ASSERT_TRUE(PrepareExample(real));
    ASSERT_TRUE(PrepareExample(dry));
    c.change(real);
    c.change(dry);
    const FolderContents before = FactsOf(dry);
    ShellResult run = RunTalvern(real);
    ShellResult tried = RunTalvern(dry, "-n");
    EXPECT_EQ(c.exitCode, run.exitCode);
    EXPECT_EQ(c.exitCode, tried.exitCode);
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(c.dryRunErr.empty() ? run.err : c.dryRunErr, tried.err);
    EXPECT_EQ(c.exitCode == 0 ? AsPrinted(ReadFile(real / "TALVERN.SUM")) : "", tried.out);
    EXPECT_EQ(std::vector<std::string>{}, ChangedNames(before, FactsOf(dry)));
  }
}

// On a terminal of 80x25, where a run draws its screen, a dry run prints
// its text and nothing else: no escape sequence, and the terminal's modes
// as they were.
TEST(DryRun, OnATerminalPrintsOnlyTheTextAndLeavesTheModes) {
  if (!HaveTool("command -v script")) {
    GTEST_SKIP() << "script (util-linux) is not installed";
  }
  ScopedTempDir dir;
  const fs::path folder = PrepareExample(dir);
  // The pseudo-terminal ends its lines with CR LF.
  auto onTerminal = [&](const std::string& arguments) {
    const std::string command = "stty rows 25 cols 80; stty -g; TERM=xterm " +
                                Quoted(TALVERN_BINARY) + arguments + "; stty -g";
    return RunIn(folder, "script -qec " + Quoted(command) + " /dev/null");
  };
  ShellResult dry = onTerminal(" -n");
  ASSERT_EQ(0, dry.exitCode) << dry.err;
  const std::size_t modesEnd = dry.out.find("\r\n");
  ASSERT_NE(std::string::npos, modesEnd) << dry.out;
  const std::string modes = dry.out.substr(0, modesEnd + 2);
  EXPECT_EQ(modes + kExampleSummary + modes, dry.out);

  // A run there draws its screen: the terminal is one it draws on.
  ShellResult run = onTerminal("");
  ASSERT_EQ(0, run.exitCode) << run.err;
  EXPECT_NE(std::string::npos, run.out.find('\x1b'));
}

// The lines of `text` that begin with `start` after the blanks before
// them, those blanks left out.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& start) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      end = text.size();
    }
    const std::string line = text.substr(at, end - at);
    const std::size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos && line.compare(first, start.size(), start) == 0) {
      lines.push_back(line.substr(first));
    }
    at = end + 1;
  }
  return lines;
}

// The recipes that filter a dry run's text, run as README.md gives them on
// the example: each prints the lines it says it does and no other. The
// manual page, as mandoc renders it, gives the same ones.
TEST(DryRun, ThePreviewRecipesPrintWhatTheySay) {
  if (!HaveTool("command -v mandoc")) {
    GTEST_SKIP() << "mandoc is not installed";
  }
  const std::string summary = AsPrinted(kExampleSummary);
  const std::map<std::string, std::string> kPrinted = {
      {"talvern -n | grep '^- '", "- Error NULU152.LBR  not found, not Offline, removed.\n"},
      // The lines of the changes, above the counts.
      {"talvern -n | grep '^[-+] '", summary.substr(0, summary.find("The following summary"))},
  };
  const std::string source = TALVERN_SOURCE_DIR;
  const std::vector<std::string> recipes =
      LinesStartingWith(ReadFile(fs::path(source) / "README.md"), "talvern -n |");
  ShellResult page = RunShell("mandoc -Tutf8 " + Quoted(source + "/man/talvern.1"));
  ASSERT_EQ(0, page.exitCode) << page.err;
  std::string rendered;
  // Bold and underlined characters come overstruck: each one is followed
  // by a backspace, then by the character the page shows.
  for (char c : page.out) {
    if (c == '\b' && !rendered.empty()) {
      rendered.pop_back();
    } else if (c != '\b') {
      rendered += c;
    }
  }
  EXPECT_EQ(recipes, LinesStartingWith(rendered, "talvern -n |"));
  ASSERT_FALSE(recipes.empty());

  ScopedTempDir dir;
  const fs::path folder = PrepareExample(dir);
  const std::string binary = Quoted(fs::path(TALVERN_BINARY).parent_path().string());
  for (const std::string& recipe : recipes) {
    SCOPED_TRACE(recipe);
    ASSERT_EQ(1u, kPrinted.count(recipe)) << "a recipe this test does not know";
    ShellResult run = RunIn(folder, "PATH=" + binary + ":$PATH && " + recipe);
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(kPrinted.at(recipe), run.out);
  }
}

}  // namespace
}  // namespace talvern
