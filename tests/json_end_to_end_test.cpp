// --json on the built binary: JSON Lines on standard output, each parsed by
// Python's json module and checked against the summary the run wrote and
// the counts a screen shows, for a run, a dry run and a stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

const std::string kChecker =
    std::string(TALVERN_SOURCE_DIR) + "/tests/fixtures/json/check_json_lines.py";

bool HavePython() {
  return HaveTool("/usr/bin/python3 -c 'import json'");
}

// The example, with catalog entries whose names hold a quote, a backslash
// and code page 437 letters, gone from the disk, and a file the disk holds
// as MÜLLER.TXT in UTF-8, which is added; and a search folder that does not
// exist, for a warning.
fs::path OddExample(const ScopedTempDir& dir) {
  const fs::path folder = PrepareExample(dir);
  const fs::path catalog = folder / "CATALOG.QEL";
  WriteFile(catalog, CatalogLine("SAY\"HI\\.TXT", "1", "01-01-90", ' ', "gone", "CMP") + "\r\n" +
                         CatalogLine("\xe0\xe3\xe4.TXT", "2", "01-01-90", ' ', "gone", "CMP") +
                         "\r\n" + ReadFile(catalog));
  MakeFile(folder / "files" / "M\u00DCLLER.TXT", 2048, CalendarDate{1991, 3, 15});
  Replace(folder / "TALVERN.DEF", "2  directories", "3  directories");
  WriteFile(folder / "TALVERN.DEF", ReadFile(folder / "TALVERN.DEF") + "GONE\\\r\n");
  return folder;
}

// Runs the checker on `json`, with `summary` for a run that went through.
ShellResult Check(const fs::path& json, const fs::path& summary = {}) {
  return RunShell("/usr/bin/python3 " + Quoted(kChecker) + " " + Quoted(json.string()) +
                  (summary.empty() ? "" : " " + Quoted(summary.string())));
}

TEST(JsonEndToEnd, ARunAndItsDryRunGiveTheSummarysChangesAndTheCounts) {
  if (!HavePython()) {
    GTEST_SKIP() << "/usr/bin/python3 is not installed";
  }
  ScopedTempDir dir;
  const fs::path folder = OddExample(dir);
  // The counts a run's screen shows, from a copy of the same folder.
  const fs::path copy = dir.path() / "copy";
  fs::copy(folder, copy, fs::copy_options::recursive);
  ShellResult screen = RunTalvern(copy);
  ASSERT_EQ(0, screen.exitCode) << screen.err;

  const FolderContents before = ContentsOf(folder);
  ShellResult dry = RunTalvern(folder, "--json -n > dry.jsonl");
  EXPECT_EQ(0, dry.exitCode) << dry.err;
  FolderContents afterDry = ContentsOf(folder);
  afterDry.erase("dry.jsonl");
  EXPECT_EQ(std::vector<std::string>{}, ChangedNames(before, afterDry));

  ShellResult run = RunTalvern(folder, "--json > run.jsonl");
  ASSERT_EQ(0, run.exitCode) << run.err;
  // Warnings go to standard error too.
  const std::string warning =
      "search folder GONE\\ (TALVERN.DEF line 22) does not exist; its entries were counted as "
      "removed";
  EXPECT_EQ("talvern: warning: " + warning + "\n", run.err);
  // The dry run's lines are the run's, a warning in the words of a run
  // that replaced nothing.
  std::string dryLines = ReadFile(folder / "dry.jsonl");
  const std::string would = "would be counted";
  ASSERT_NE(std::string::npos, dryLines.find(would));
  dryLines.replace(dryLines.find(would), would.size(), "were counted");
  EXPECT_EQ(ReadFile(folder / "run.jsonl"), dryLines);

  ShellResult checked = Check(folder / "run.jsonl", folder / "TALVERN.SUM");
  ASSERT_EQ(0, checked.exitCode) << checked.err;
  const std::string counts =
      std::to_string(PanelCount(screen.out, 1)) + " " + std::to_string(PanelCount(screen.out, 2)) +
      " " + std::to_string(PanelCount(screen.out, 3)) + " " +
      std::to_string(PanelCount(screen.out, 4)) + " " + std::to_string(PanelCount(screen.out, 6));
  EXPECT_EQ(counts + " 0\n" + warning + "\n", checked.out);
  EXPECT_EQ("10 1 5 3 16 0\n" + warning + "\n", checked.out);
  // The names as their UTF-8 letters and escapes, as written.
  const std::string lines = ReadFile(folder / "run.jsonl");
  EXPECT_NE(std::string::npos,
            lines.find("{\"change\":\"removed\",\"name\":\"SAY\\\"HI\\\\.TXT\"}\n"));
  EXPECT_NE(std::string::npos,
            lines.find("{\"change\":\"removed\",\"name\":\"\u03b1\u03c0\u03a3.TXT\"}\n"));
  EXPECT_NE(std::string::npos, lines.find("{\"change\":\"added\",\"name\":\"M\u00dcLLER.TXT\","
                                          "\"folder\":\"FILES\\\\\"}\n"));
  EXPECT_NE(std::string::npos,
            lines.find("{\"change\":\"date\",\"name\":\"LBREXT22.ARC\",\"folder\":\"FILES\\\\\","
                       "\"catalog\":\"07-21-90\",\"disk\":\"08/02/90\"}\n"));
  // No screen: nothing else reaches standard output.
  EXPECT_EQ(std::string::npos, lines.find("\x1b"));
}

// A run that stops ends its lines with the message and the exit status,
// which standard error says too; one whose standard output cannot be
// written replaces nothing.
TEST(JsonEndToEnd, AStopEndsWithTheErrorAndItsExitStatus) {
  if (!HavePython()) {
    GTEST_SKIP() << "/usr/bin/python3 is not installed";
  }
  ScopedTempDir dir;
  const fs::path folder = PrepareExample(dir);
  const FolderContents before = ContentsOf(folder);
  for (const char* options : {"--json", "--json -n"}) {
    SCOPED_TRACE(options);
    ShellResult run = RunTalvern(folder, std::string(options) + " -x 'NONE\\*' > stop.jsonl");
    EXPECT_EQ(2, run.exitCode);
    const std::string message =
        "Illegal function call: --exclude=NONE\\* (NONE\\ is no search folder of TALVERN.DEF); "
        "nothing was replaced";
    EXPECT_EQ("talvern: " + message + "\n", run.err);
    ShellResult checked = Check(folder / "stop.jsonl");
    EXPECT_EQ(0, checked.exitCode) << checked.err;
    EXPECT_EQ(message + "\n2\n", checked.out);
  }
  // A folder without TALVERN.DEF stops before any run, in the same form.
  fs::create_directory(dir.path() / "empty");
  ShellResult none = RunTalvern(dir.path() / "empty", "--json > ../none.jsonl");
  EXPECT_EQ(2, none.exitCode);
  ShellResult checked = Check(dir.path() / "none.jsonl");
  EXPECT_EQ(0, checked.exitCode) << checked.err;
  EXPECT_EQ("no TALVERN.DEF in " + fs::canonical(dir.path() / "empty").string() +
                " (run talvern in the folder that holds it, or use -C FOLDER)\n2\n",
            checked.out);

  ShellResult full = RunTalvern(folder, "--json > /dev/full");
  EXPECT_EQ(1, full.exitCode);
  EXPECT_EQ(
      "talvern: Cannot write standard output: No space left on device; nothing was "
      "replaced\n",
      full.err);
  FolderContents after = ContentsOf(folder);
  after.erase("stop.jsonl");
  EXPECT_EQ(std::vector<std::string>{}, ChangedNames(before, after));
}

// The lines before the last go out before anything is replaced, the last
// after: standard output that fails before it replaces nothing (exit 1),
// and failing only for the last changes no status.
TEST(JsonEndToEnd, OnlyTheLastLineFollowsTheReplacement) {
  ScopedTempDir dir;
  const fs::path folder = PrepareExample(dir);
  const FolderContents before = ContentsOf(folder);
  ShellResult first =
      RunIn(folder, WithFaults("stdout-writes=0") + Quoted(TALVERN_BINARY) + " --json > out.jsonl");
  EXPECT_EQ(1, first.exitCode);
  EXPECT_EQ("talvern: Cannot write standard output: Input/output error; nothing was replaced\n",
            first.err);
  FolderContents after = ContentsOf(folder);
  after.erase("out.jsonl");
  EXPECT_EQ(std::vector<std::string>{}, ChangedNames(before, after));

  ShellResult last =
      RunIn(folder, WithFaults("stdout-writes=1") + Quoted(TALVERN_BINARY) + " --json > out.jsonl");
  EXPECT_EQ(0, last.exitCode) << last.err;
  EXPECT_EQ("", last.err);
  const std::string lines = ReadFile(folder / "out.jsonl");
  EXPECT_EQ(std::string::npos, lines.find("\"counts\""));
  EXPECT_EQ(0u, lines.find("{\"change\":\"removed\",\"name\":\"NULU152.LBR\"}\n")) << lines;
  EXPECT_EQ(ExampleSummary({"README.TXT", "TYPESQ.COM", "UU.LBR", "VLU108.ARC"}, 10),
            ReadFile(folder / "TALVERN.SUM"));
}

}  // namespace
}  // namespace talvern
