// Runs the built program on the example data inside an 80x25 tmux pane and
// compares what the pane shows with the program's own pipe output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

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

// The count at the front of a closing-block line of TALVERN.SUM.
std::string SummaryCount(const std::string& summary, const std::string& words) {
  for (const std::string& line : Lines(summary)) {
    std::size_t at = line.find(words);
    if (at == 6) {
      std::string field = line.substr(0, 5);
      return field.substr(field.find_first_not_of(' '));
    }
  }
  return "(no line \"" + words + "\")";
}

// The count shown in a panel row: the field in columns 14 to 18.
std::string PanelCount(const std::string& row) {
  // Column 12 holds a three-byte frame character, so column 14 starts at
  // byte 11 + 3 + 1.
  std::string field = row.substr(15, 5);
  std::size_t digits = field.find_first_not_of(' ');
  return digits == std::string::npos ? "(blank)" : field.substr(digits);
}

TEST(TerminalRun, ExampleRunLeavesItsPanelOnAnEightyByTwentyFiveTerminal) {
  if (RunShell("command -v tmux").out.empty()) {
    if (std::getenv("CI") != nullptr) {
      FAIL() << "tmux is not installed";
    }
    GTEST_SKIP() << "tmux is not installed";
  }
  ScopedTempDir temp;
  const fs::path pipeFolder = temp.path() / "pipe";
  const fs::path paneFolder = temp.path() / "pane";
  ASSERT_TRUE(PrepareExample(pipeFolder));
  ASSERT_TRUE(PrepareExample(paneFolder));
  const std::string binary = Quoted(TALVERN_BINARY);

  // The same run with its output in a pipe gives the expected screen.
  ShellResult pipeRun = RunShell("cd " + Quoted(pipeFolder.string()) + " && " + binary);
  const std::string& pipeText = pipeRun.out;
  ASSERT_EQ(0, pipeRun.exitCode) << pipeText << pipeRun.err;
  ASSERT_FALSE(pipeText.empty());
  EXPECT_EQ(std::string::npos, pipeText.find('\x1b'));

  // In the pane the program's standard error is the same terminal, so any
  // message it wrote there would show in the capture.
  const fs::path statusFile = temp.path() / "status";
  WriteFile(temp.path() / "tmux.conf", "set -g status off\n");
  WriteFile(temp.path() / "run.sh", "cd " + Quoted(paneFolder.string()) + " || exit 1\n" + binary +
                                        "\n" + "echo $? > " + Quoted(statusFile.string() + ".new") +
                                        "\n" + "mv " + Quoted(statusFile.string() + ".new") + " " +
                                        Quoted(statusFile.string()) + "\n" + "exec sleep 600\n");
  const std::string tmux = "env -u TMUX tmux -u -L talvern-test-" + std::to_string(::getpid()) +
                           " -f " + Quoted((temp.path() / "tmux.conf").string());
  ShellResult started = RunShell(tmux + " new-session -d -s run -x 80 -y 25 " +
                                 Quoted("sh " + Quoted((temp.path() / "run.sh").string())));
  ASSERT_EQ(0, started.exitCode) << started.out << started.err;

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(statusFile) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::string size = RunShell(tmux + " display -p -t run '#{pane_width}x#{pane_height}'").out;
  std::string cursor = RunShell(tmux + " display -p -t run '#{cursor_y} #{cursor_x}'").out;
  std::string capture = RunShell(tmux + " capture-pane -p -t run").out;
  RunShell(tmux + " kill-server");
  ASSERT_TRUE(fs::exists(statusFile)) << "the run did not end within 60 s:\n" << capture;

  EXPECT_EQ("80x25\n", size);
  EXPECT_EQ("0\n", ReadFile(statusFile));
  // Below the panel, on row 25, at its start.
  EXPECT_EQ("24 0\n", cursor);

  std::vector<std::string> rows = Lines(capture);
  rows.resize(25);
  EXPECT_EQ("", rows[24]) << "row 25 was written";
  std::string shown;
  for (int row = 0; row < 24; ++row) {
    if (!rows[row].empty()) {
      shown += rows[row] + "\n";
    }
  }
  EXPECT_EQ(pipeText, shown);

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
    int row;
    std::string panelWords;
    std::string summaryWords;
  };
  const Line kLines[] = {
      {18, "pre-existing file(s) verified, and/or adjusted",
       "pre-existing file(s) verified, and/or adjusted."},
      {19, "pre-verified file(s) assumed to be offline",
       "pre-verified file(s) assumed to be offline."},
      {20, "file(s) added to the data base", "file(s) added to the data base."},
      {21, "file(s) removed from the data base", "file(s) removed from the data base."},
      {23, "Total files placed into output file.", "Total files placed into "},
  };
  const std::string summary = ReadFile(paneFolder / "TALVERN.SUM");
  for (const Line& line : kLines) {
    const std::string& row = rows[line.row - 1];
    SCOPED_TRACE(row);
    EXPECT_EQ(0u, row.find(pad + "\u2551 "));
    EXPECT_EQ(21u, row.find(line.panelWords));
    EXPECT_EQ(row.size() - 3, row.rfind("\u2551"));
    // The final counts agree with the closing block of the summary file.
    EXPECT_EQ(SummaryCount(summary, line.summaryWords), PanelCount(row));
  }
}

}  // namespace
}  // namespace talvern
