// Runs the built program on the example data inside an 80x25 tmux pane and
// compares what the pane shows with the program's own pipe output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

// Runs `command` with sh; its standard output, and its exit status in
// `*status`.
std::string Shell(const std::string& command, int* status = nullptr) {
  ShellResult result = RunShell(command);
  if (status != nullptr) {
    *status = result.exitCode;
  }
  return result.out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && line.back() == ' ') {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

// The count at the front of a closing-block line of TALVERN.SUM, or -1
// when no line has these words.
long SummaryCount(const std::string& summary, const std::string& words) {
  for (const std::string& line : Lines(summary)) {
    if (line.find(words) == 6) {
      return std::stol(line.substr(0, 5));
    }
  }
  return -1;
}

// What an example run in an 80x25 tmux pane left behind.
struct PaneRun {
  std::string size;     // "80x25\n"
  std::string cursor;   // "row column\n", both from 0
  std::string capture;  // the pane's text
  std::string escapes;  // the pane's text with its colour escapes
  std::string status;   // the run's exit status as "0\n"
  std::string summary;  // TALVERN.SUM
};

// Runs the example with NO_COLOR set to `noColour` in a pane whose standard
// error is the same terminal, so any message written there shows too.
void RunInPane(const ScopedTempDir& temp, const std::string& noColour, PaneRun* run) {
  const fs::path folder = temp.path() / "pane";
  ASSERT_TRUE(PrepareExample(folder));
  const fs::path statusFile = temp.path() / "status";
  WriteFile(temp.path() / "tmux.conf", "set -g status off\n");
  WriteFile(temp.path() / "run.sh", "cd " + Quoted(folder.string()) + " || exit 1\n" + "NO_COLOR=" +
                                        Quoted(noColour) + " " + Quoted(TALVERN_BINARY) + "\n" +
                                        "echo $? > " + Quoted(statusFile.string() + ".new") + "\n" +
                                        "mv " + Quoted(statusFile.string() + ".new") + " " +
                                        Quoted(statusFile.string()) + "\n" + "exec sleep 600\n");
  const std::string tmux = "env -u TMUX tmux -u -L talvern-test-" + std::to_string(::getpid()) +
                           " -f " + Quoted((temp.path() / "tmux.conf").string());
  int started = -1;
  std::string startOutput =
      Shell(tmux + " new-session -d -s run -x 80 -y 25 " +
                Quoted("sh " + Quoted((temp.path() / "run.sh").string())) + " 2>&1",
            &started);
  ASSERT_EQ(0, started) << startOutput;

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(statusFile) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  run->size = Shell(tmux + " display -p -t run '#{pane_width}x#{pane_height}'");
  run->cursor = Shell(tmux + " display -p -t run '#{cursor_y} #{cursor_x}'");
  run->capture = Shell(tmux + " capture-pane -p -t run");
  run->escapes = Shell(tmux + " capture-pane -p -e -t run");
  Shell(tmux + " kill-server 2>/dev/null");
  ASSERT_TRUE(fs::exists(statusFile)) << "the run did not end within 60 s:\n" << run->capture;
  run->status = ReadFile(statusFile);
  run->summary = ReadFile(folder / "TALVERN.SUM");
}

// The example's final screen as a run with its output in a pipe prints it.
void RunInPipe(const ScopedTempDir& temp, std::string* text) {
  const fs::path folder = temp.path() / "pipe";
  ASSERT_TRUE(PrepareExample(folder));
  int status = -1;
  *text = Shell("cd " + Quoted(folder.string()) + " && " + Quoted(TALVERN_BINARY) + " 2>/dev/null",
                &status);
  ASSERT_EQ(0, status) << *text;
  ASSERT_FALSE(text->empty());
  EXPECT_EQ(std::string::npos, text->find('\x1b'));
}

// Rows 1 to 24 of a capture that are not blank, each with a line feed: the
// pipe's form of a screen.
std::string NonBlankRows(const std::vector<std::string>& rows) {
  std::string shown;
  for (std::size_t row = 0; row < 24 && row < rows.size(); ++row) {
    if (!rows[row].empty()) {
      shown += rows[row] + "\n";
    }
  }
  return shown;
}

TEST(TerminalRun, ExampleRunLeavesItsPanelOnAnEightyByTwentyFiveTerminal) {
  if (!HaveTmux()) {
    GTEST_SKIP() << "tmux is not installed";
  }
  ScopedTempDir temp;
  std::string pipeText;
  ASSERT_NO_FATAL_FAILURE(RunInPipe(temp, &pipeText));

  // An empty NO_COLOR asks for nothing: the pane shows colours, which its
  // capture with escapes gives as SGR sequences.
  PaneRun pane;
  ASSERT_NO_FATAL_FAILURE(RunInPane(temp, "", &pane));
  EXPECT_NE(std::string::npos, pane.escapes.find("\x1b[")) << pane.escapes;

  EXPECT_EQ("80x25\n", pane.size);
  EXPECT_EQ("0\n", pane.status);
  // Below the panel, on row 25, at its start.
  EXPECT_EQ("24 0\n", pane.cursor);

  std::vector<std::string> rows = Lines(pane.capture);
  rows.resize(25);
  EXPECT_EQ("", rows[24]) << "row 25 was written";
  EXPECT_EQ(pipeText, NonBlankRows(rows));

  // The panel on rows 17 to 24 with its frame in box characters.
  const std::string pad(11, ' ');
  std::string edge;
  for (int i = 0; i < 54; ++i) {
    edge += "\u2550";
  }
  EXPECT_EQ(pad + "\u2554" + edge + "\u2557", rows[16]);
  EXPECT_EQ(pad + "\u255A" + edge + "\u255D", rows[23]);
  EXPECT_EQ(pad + "\u2551 -----                                                \u2551", rows[21]);
  struct Line {
    int panelLine;  // 1 to 6, on rows 18 to 23
    std::string panelWords;
    std::string summaryWords;
  };
  const Line kLines[] = {
      {1, "pre-existing file(s) verified, and/or adjusted",
       "pre-existing file(s) verified, and/or adjusted."},
      {2, "pre-verified file(s) assumed to be offline",
       "pre-verified file(s) assumed to be offline."},
      {3, "file(s) added to the data base", "file(s) added to the data base."},
      {4, "file(s) removed from the data base", "file(s) removed from the data base."},
      {6, "Total files placed into output file.", "Total files placed into "},
  };
  for (const Line& line : kLines) {
    const std::string& row = rows[16 + line.panelLine];
    SCOPED_TRACE(row);
    EXPECT_EQ(0u, row.find(pad + "\u2551 "));
    EXPECT_EQ(21u, row.find(line.panelWords));
    EXPECT_EQ(row.size() - 3, row.rfind("\u2551"));
    // The final counts agree with the closing block of the summary file.
    const long shown = PanelCount(pane.capture, line.panelLine);
    EXPECT_NE(-1, shown);
    EXPECT_EQ(SummaryCount(pane.summary, line.summaryWords), shown);
  }
}

TEST(TerminalRun, NoColourDrawsTheSameScreenWithoutColours) {
  if (!HaveTmux()) {
    GTEST_SKIP() << "tmux is not installed";
  }
  ScopedTempDir temp;
  std::string pipeText;
  ASSERT_NO_FATAL_FAILURE(RunInPipe(temp, &pipeText));
  PaneRun pane;
  ASSERT_NO_FATAL_FAILURE(RunInPane(temp, "1", &pane));
  EXPECT_EQ("0\n", pane.status);
  EXPECT_EQ("24 0\n", pane.cursor);
  // Every cell keeps the pane's own colours, so the capture with escapes
  // has none; the title and the panel stand as in colour.
  EXPECT_EQ(std::string::npos, pane.escapes.find('\x1b')) << pane.escapes;
  EXPECT_EQ(pipeText, NonBlankRows(Lines(pane.capture)));
}

}  // namespace
}  // namespace talvern
