// Runs the built program on the example data inside an 80x25 tmux pane and
// compares what the pane shows with the program's own pipe output; and
// what becomes of the terminal's modes and of keys typed during the run,
// whichever way it ends, and when it is stopped and continued.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <set>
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
  const std::string tmux = TmuxCommand("test", temp.path() / "tmux.conf");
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

// The example run in a pipe and in an 80x25 tmux pane.
class ExampleOnTerminal : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) {
      GTEST_SKIP() << "tmux is not installed";
    }
  }

  // Runs the example in a pipe, then in the pane with NO_COLOR set to
  // `noColour`. Both end normally, the cursor below the panel at the start
  // of row 25, and the pane shows the rows the pipe prints.
  void RunBoth(const std::string& noColour) {
    std::string pipeText;
    ASSERT_NO_FATAL_FAILURE(RunInPipe(temp_, &pipeText));
    ASSERT_NO_FATAL_FAILURE(RunInPane(temp_, noColour, &pane_));
    EXPECT_EQ("0\n", pane_.status);
    EXPECT_EQ("24 0\n", pane_.cursor);
    rows_ = Lines(pane_.capture);
    rows_.resize(25);
    EXPECT_EQ("", rows_[24]) << "row 25 was written";
    EXPECT_EQ(pipeText, NonBlankRows(rows_));
  }

  ScopedTempDir temp_;
  PaneRun pane_;
  std::vector<std::string> rows_;  // the pane's 25 rows
};

TEST_F(ExampleOnTerminal, LeavesItsPanelOnAnEightyByTwentyFiveTerminal) {
  // An empty NO_COLOR asks for nothing: the pane shows colours, which its
  // capture with escapes gives as SGR sequences.
  ASSERT_NO_FATAL_FAILURE(RunBoth(""));
  EXPECT_NE(std::string::npos, pane_.escapes.find("\x1b[")) << pane_.escapes;
  EXPECT_EQ("80x25\n", pane_.size);

  // The panel on rows 17 to 24 with its frame in box characters.
  const std::string pad(11, ' ');
  std::string edge;
  for (int i = 0; i < 54; ++i) {
    edge += "\u2550";
  }
  EXPECT_EQ(pad + "\u2554" + edge + "\u2557", rows_[16]);
  EXPECT_EQ(pad + "\u255A" + edge + "\u255D", rows_[23]);
  EXPECT_EQ(pad + "\u2551 -----                                                \u2551", rows_[21]);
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
    const std::string& row = rows_[16 + line.panelLine];
    SCOPED_TRACE(row);
    EXPECT_EQ(0u, row.find(pad + "\u2551 "));
    EXPECT_EQ(21u, row.find(line.panelWords));
    EXPECT_EQ(row.size() - 3, row.rfind("\u2551"));
    // The final counts agree with the closing block of the summary file.
    const long shown = PanelCount(pane_.capture, line.panelLine);
    EXPECT_NE(-1, shown);
    EXPECT_EQ(SummaryCount(pane_.summary, line.summaryWords), shown);
  }
}

TEST_F(ExampleOnTerminal, NoColourDrawsTheSameScreenWithoutColours) {
  ASSERT_NO_FATAL_FAILURE(RunBoth("1"));
  // Every cell keeps the pane's own colours, so the capture with escapes
  // has none; the title and the panel stand as in colour.
  EXPECT_EQ(std::string::npos, pane_.escapes.find('\x1b')) << pane_.escapes;
}

// Every row of a capture that is not blank, each with a line feed.
std::string ShownRows(const std::string& capture) {
  std::string shown;
  for (const std::string& row : Lines(capture)) {
    if (!row.empty()) {
      shown += row + "\n";
    }
  }
  return shown;
}

// A run of the program on an 80x25 tmux terminal, started by a bash script
// with job control on (set -m), as from a prompt: the run is a job of its
// own, in the terminal's foreground unless the script puts it elsewhere.
// The script notes the terminal's modes before and after the run, then
// reads, without waiting for a line end, whatever was left typed for the
// next program that reads the terminal.
class PaneJob {
 public:
  // `runPart` is the part of the script that runs the program. In it, RUN
  // starts the program in `folder` through env, `environment` its first
  // words (NAME=value, or a command such as WithFaults gives);
  // `mark NAME VALUE` leaves a value for the test to read and `waitfor
  // NAME` waits until the test makes a file of that name. It marks the
  // run's exit status as "status".
  PaneJob(const fs::path& scratch, const fs::path& folder, const std::string& runPart,
          const std::string& environment = "")
      : scratch_(scratch) {
    fs::create_directories(scratch);
    WriteFile(scratch / "tmux.conf", "set -g status off\n");
    std::string part = runPart;
    // The inner shell becomes the program, so its number is the program's.
    part.replace(
        part.find("RUN"), 3,
        "sh -c " + Quoted(R"sh(echo $$ > "$S/pid.new" && mv "$S/pid.new" "$S/pid" && exec env )sh" +
                          environment + R"sh( "$TALVERN")sh"));
    const std::string setting = "export S=" + Quoted(scratch.string()) +
                                " TALVERN=" + Quoted(TALVERN_BINARY) + "\ncd " +
                                Quoted(folder.string()) + " || exit 1\n";
    WriteFile(scratch / "job.sh", setting + R"sh(set -m
mark() { printf '%s\n' "$2" > "$S/$1.new" && mv "$S/$1.new" "$S/$1"; }
waitfor() { while [ ! -e "$S/$1" ]; do sleep 0.02; done; }
mark before "$(stty -g)"
)sh" + part + R"sh(
mark after "$(stty -g)"
stty -icanon min 0 time 2
dd bs=256 count=1 of="$S/typed.new" 2>/dev/null
stty "$(cat "$S/before")"
mv "$S/typed.new" "$S/typed"
exec sleep 600
)sh");
    tmux_ = TmuxCommand("job", scratch / "tmux.conf");
    ShellResult started = RunShell(tmux_ + " new-session -d -s job -x 80 -y 25 " +
                                   Quoted("bash " + Quoted((scratch / "job.sh").string())));
    EXPECT_EQ(0, started.exitCode) << started.err;
    tty_ = Tmux("display -p -t job '#{pane_tty}'");
    while (!tty_.empty() && tty_.back() == '\n') {
      tty_.pop_back();
    }
  }
  ~PaneJob() { Tmux("kill-server 2>/dev/null"); }
  PaneJob(const PaneJob&) = delete;
  PaneJob& operator=(const PaneJob&) = delete;

  std::string Screen() { return Tmux("capture-pane -p -t job"); }
  // "1" when the cursor is visible.
  std::string CursorShown() { return Tmux("display -p -t job '#{cursor_flag}'"); }
  // Presses keys by tmux's names (C-c, Enter).
  void Press(const std::string& keys) { Tmux("send-keys -t job " + keys); }
  void Type(const std::string& text) { Tmux("send-keys -t job -l " + Quoted(text)); }
  void Signal(int signal) {
    const int pid = std::atoi(Read("pid").c_str());
    if (pid > 0) {
      ::kill(pid, signal);
    }
  }
  // The terminal's modes now, as `stty FORM` gives them.
  std::string Modes(const std::string& form) {
    return RunShell("stty " + form + " < " + Quoted(tty_)).out;
  }
  void Make(const std::string& name) { WriteFile(scratch_ / name, ""); }

  // Waits, for a minute at most, until the script has made file `name`.
  bool WaitFor(const std::string& name) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(scratch_ / name)) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << name << " was not marked within 60 s:\n" << Screen();
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  // Waits until the title's first text shows; false when the script got
  // past the run first.
  bool WaitForTitle() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Screen().find("QEL/dBASE") == std::string::npos) {
      if (fs::exists(scratch_ / "status") || std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the title did not show:\n" << Screen();
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  // A value the script marked, without its line end; "" when there is none.
  std::string Read(const std::string& name) {
    std::string value = ReadFile(scratch_ / name);
    if (!value.empty() && value.back() == '\n') {
      value.pop_back();
    }
    return value;
  }

 private:
  std::string Tmux(const std::string& command) { return RunShell(tmux_ + " " + command).out; }

  fs::path scratch_;
  std::string tmux_;
  std::string tty_;
};

// Why the jobs cannot run here, or "" when they can.
std::string MissingForJobs() {
  if (!HaveTmux()) {
    return "tmux is not installed";
  }
  return HaveTool("command -v bash") ? "" : "bash is not installed";
}

// The words typed during a run; none of them may show or be left over.
constexpr const char* kTypedWords[] = {"xyzzy", "plugh"};

// Once the title shows: the terminal neither echoes nor edits lines, but
// its signal keys still work. Then words are typed, with a line end.
void TypeDuringTheTitle(PaneJob& job) {
  ASSERT_TRUE(job.WaitForTitle());
  std::istringstream stty(job.Modes("-a"));
  const std::set<std::string> flags{std::istream_iterator<std::string>(stty), {}};
  for (const char* flag : {"-echo", "-echoctl", "-icanon", "isig"}) {
    EXPECT_EQ(1u, flags.count(flag)) << flag;
  }
  job.Type(kTypedWords[0]);
  job.Press("Enter");
  job.Type(kTypedWords[1]);
}

// After the run: its exit status, the modes as they were before it, nothing
// typed left for the shell, and no trace of the typing on the screen.
void ExpectTerminalGivenBack(PaneJob& job, int exitCode) {
  ASSERT_TRUE(job.WaitFor("typed"));
  EXPECT_EQ(std::to_string(exitCode), job.Read("status"));
  EXPECT_EQ(job.Read("before"), job.Read("after"));
  EXPECT_EQ("", job.Read("typed"));
  const std::string screen = job.Screen();
  for (const char* word : kTypedWords) {
    EXPECT_EQ(std::string::npos, screen.find(word)) << screen;
  }
}

// One way a run on the terminal ends.
struct WayOut {
  const char* name;
  const char* keys;  // pressed after the typing, or ""
  int signal;        // sent after the typing, or 0
  int exitCode;
  // The one text the screen shows at the end; "" for the whole final
  // screen, nullptr for a screen not looked at.
  const char* shows;
  bool removeCatalog;
  std::string environment;  // for the program
};

void EndEachWay(const std::vector<WayOut>& ways) {
  ScopedTempDir temp;
  std::string pipeText;
  ASSERT_NO_FATAL_FAILURE(RunInPipe(temp, &pipeText));
  for (const WayOut& way : ways) {
    SCOPED_TRACE(way.name);
    const fs::path folder = temp.path() / way.name / "run";
    fs::create_directories(folder.parent_path());
    ASSERT_TRUE(PrepareExample(folder));
    if (way.removeCatalog) {
      fs::remove(folder / "CATALOG.QEL");
    }
    PaneJob job(temp.path() / way.name, folder, "RUN\nmark status $?", way.environment);
    ASSERT_NO_FATAL_FAILURE(TypeDuringTheTitle(job));
    if (*way.keys != '\0') {
      job.Press(way.keys);
    }
    if (way.signal != 0) {
      job.Signal(way.signal);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectTerminalGivenBack(job, way.exitCode));
    if (way.shows == nullptr) {
      continue;
    }
    std::vector<std::string> rows = Lines(job.Screen());
    rows.resize(25);
    if (*way.shows == '\0') {
      EXPECT_EQ(pipeText, NonBlankRows(rows));
      EXPECT_EQ("", rows[24]);
    } else {
      // A title stopped part-way leaves nothing but the message.
      EXPECT_EQ(std::string(way.shows) + "\n", ShownRows(job.Screen()));
    }
  }
}

TEST(TerminalRun, KeysTypedDuringTheRunLeaveNoTraceWhicheverWayItEnds) {
  if (const std::string missing = MissingForJobs(); !missing.empty()) {
    GTEST_SKIP() << missing;
  }
  // The shim fails every write to the terminal after the third.
  const std::string writeFault = WithFaults("stdout-writes=3");
  EndEachWay({
      {"normal end", "", 0, 0, "", false, ""},
      {"Ctrl-C", "C-c", 0, 130, "Interrupted; nothing was replaced", false, ""},
      {"fault", "", 0, 2, nullptr, true, ""},
      {"write error", "", 0, 0, nullptr, false, writeFault},
  });
}

TEST(TerminalRun, EveryStopSignalGivesTheModesBack) {
  if (const std::string missing = MissingForJobs(); !missing.empty()) {
    GTEST_SKIP() << missing;
  }
  EndEachWay({
      {"Ctrl-backslash", "'C-\\'", 0, 131, "Quit; nothing was replaced", false, ""},
      {"SIGHUP", "", SIGHUP, 129, "Hangup; nothing was replaced", false, ""},
      {"SIGTERM", "", SIGTERM, 143, "Terminated; nothing was replaced", false, ""},
  });
}

TEST(TerminalRun, StoppedAndContinuedTheRunDrawsTheWholeScreenAgain) {
  if (const std::string missing = MissingForJobs(); !missing.empty()) {
    GTEST_SKIP() << missing;
  }
  ScopedTempDir temp;
  std::string pipeText;
  ASSERT_NO_FATAL_FAILURE(RunInPipe(temp, &pipeText));
  const fs::path folder = temp.path() / "run";
  ASSERT_TRUE(PrepareExample(folder));
  // 148 is 128 + SIGTSTP: the run stopped.
  PaneJob job(temp.path() / "job", folder,
              "RUN\nmark stopped $?\nmark stoppedModes \"$(stty -g)\"\nwaitfor go\nfg %1\n"
              "mark status $?");
  ASSERT_NO_FATAL_FAILURE(TypeDuringTheTitle(job));
  job.Press("C-z");
  ASSERT_TRUE(job.WaitFor("stoppedModes"));
  EXPECT_EQ("148", job.Read("stopped"));
  // While stopped, the shell has the modes it had and a visible cursor.
  EXPECT_EQ(job.Read("before"), job.Read("stoppedModes"));
  EXPECT_EQ("1\n", job.CursorShown());
  // fg: bash writes the job's command line, then the run goes on.
  job.Make("go");
  ASSERT_NO_FATAL_FAILURE(ExpectTerminalGivenBack(job, 0));
  std::vector<std::string> rows = Lines(job.Screen());
  rows.resize(25);
  EXPECT_EQ(pipeText, NonBlankRows(rows));
  EXPECT_EQ("", rows[24]);
}

TEST(TerminalRun, ARunInTheBackgroundLeavesTheModesAlone) {
  if (const std::string missing = MissingForJobs(); !missing.empty()) {
    GTEST_SKIP() << missing;
  }
  ScopedTempDir temp;
  struct Case {
    const char* name;
    const char* runPart;
    bool stopFirst;  // Ctrl-Z during the title, then bg
  };
  // A run stopped by SIGTTOU in the background would make wait give 150.
  const Case kCases[] = {
      {"started with &", "RUN &\nwait $!\nmark status $?", false},
      {"after bg", "RUN\nmark stopped $?\nbg %1\nwait %1\nmark status $?", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = temp.path() / c.name / "run";
    fs::create_directories(folder.parent_path());
    ASSERT_TRUE(PrepareExample(folder));
    PaneJob job(temp.path() / c.name, folder, c.runPart);
    ASSERT_TRUE(job.WaitForTitle());
    ASSERT_TRUE(job.WaitFor("before"));
    if (c.stopFirst) {
      job.Press("C-z");
      ASSERT_TRUE(job.WaitFor("stopped"));
      EXPECT_EQ("148", job.Read("stopped"));
    } else {
      // Drawing in the background, the run has not touched the modes.
      EXPECT_EQ(job.Read("before") + "\n", job.Modes("-g"));
    }
    ASSERT_TRUE(job.WaitFor("typed"));
    EXPECT_EQ("0", job.Read("status"));
    EXPECT_EQ(job.Read("before"), job.Read("after"));
  }
}

}  // namespace
}  // namespace talvern
