// Helpers shared by the tests: a fake clock, temporary folders, files, the
// standard field table, catalog lines, a shell runner, the tools a test
// needs and the panel's counts on a screen.
#ifndef TALVERN_TESTS_TEST_UTIL_H_
#define TALVERN_TESTS_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "dates/clock.h"
#include "dates/dates.h"
#include "model/definition.h"

namespace talvern {

// Time moves only when asked to; SleepUntil jumps to the wake-up time.
class FakeClock : public Clock {
 public:
  double Now() override { return now_; }
  void SleepUntil(double when) override {
    if (when > now_) {
      slept_ += when - now_;
      now_ = when;
    }
  }
  CalendarDate Today() override { return today_; }

  void Advance(double seconds) { now_ += seconds; }
  double slept() const { return slept_; }
  void set_today(CalendarDate today) { today_ = today; }

 private:
  double now_ = 1000.0;
  double slept_ = 0;
  CalendarDate today_{2026, 12, 22};
};

// A fresh folder under the system's temporary folder, removed at the end.
class ScopedTempDir {
 public:
  // Made in `base` when it can be, in the system's temporary folder
  // otherwise.
  explicit ScopedTempDir(const std::filesystem::path& base = {});
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Writes `bytes` to `path`, making its folders.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
// The whole file, or "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// The names in `folder`, sorted, so a test sees any file left behind.
std::vector<std::string> Listing(const std::filesystem::path& folder);
// Every name in `folder` (and below it when `recursive`) with the bytes of
// each file, "(folder)" for a folder: what a run must leave as it was.
using FolderContents = std::map<std::string, std::string>;
FolderContents ContentsOf(const std::filesystem::path& folder, bool recursive = true);
// Every name in `folder` and below with the facts of its entry as text: its
// kind and mode, size, modification and status-change times in
// nanoseconds, and a symbolic link's target; what a command that is to
// change nothing must leave as it was.
FolderContents FactsOf(const std::filesystem::path& folder);
// The names whose entries differ between two contents (or facts): added,
// removed or changed, sorted.
std::vector<std::string> ChangedNames(const FolderContents& before, const FolderContents& after);
// Joins lines, ending each with CR LF.
std::string CrLf(std::initializer_list<std::string_view> lines);
std::string CrLf(const std::vector<std::string>& lines);
// `text` padded with spaces to `width`.
std::string Padded(std::string text, size_t width);

// The text of a failed status, or "ok".
std::string TextOf(const Status& status);

// A catalog main line, without its line end: the name from column 1, the
// size right-aligned to end at column 22, the date from column 24, the mark
// in column 33, the description from column 34 over `width` columns, then
// the code. 36 + `width` columns, 79 for the standard width of 43; a text
// longer than its columns runs into the next.
std::string CatalogLine(std::string_view name, std::string_view size, std::string_view date,
                        char mark, std::string_view description, std::string_view code,
                        std::size_t width = 43);

// A catalog continuation line of the standard 79 columns, without its line
// end: two blanks, `text` from column 3, and `beyond` in columns 77 to 79,
// past the 74 columns of an extended line and so never part of its text.
std::string ContinuationLine(std::string_view text, std::string_view beyond = "");

struct FieldRow {
  const char* name;
  const char* type;
  int width;
};
// The eleven fields every run defines: 446 characters plus the deletion flag.
extern const std::array<FieldRow, 11> kStandardFields;

// The standard fields as a field table, field 2 (SIZE) `sizeWidth` wide.
std::vector<FieldSpec> StandardFieldSpecs(int sizeWidth = 9);

// What a test's TALVERN.DEF gives; its field table is the standard one.
struct DefinitionLines {
  std::string catalog = "CAT.QEL";
  std::string defaultCode = "NEW";
  std::string defaultDescription = "Added>";
  int extendedLines = 5;
  std::string database = "OUT.DBF";
  std::vector<std::string> searchList = {};
};
// That TALVERN.DEF laid out as the example's: each value, two spaces, then
// words saying what it is; CR LF line ends. The description width is 43.
std::string DefinitionText(const DefinitionLines& lines = {});

// The TALVERN.SUM a run of the example writes: its removal and adjustment
// lines, an added line for each of `added`, and the closing block with
// `verified` and the example's one offline and one removed entry.
std::string ExampleSummary(const std::vector<std::string>& added, int verified);

// Sets a file's modification time to the given local date and hour.
// False when the time cannot be set.
bool SetLocalModificationTime(const std::filesystem::path& path, int year, int month, int day,
                              int hour = 12);

// Makes a file of `size` zero bytes at `path`, with its folders; sparse, so
// large sizes cost no disk. With `date`, the file is dated that local day at
// `hour`. A step that fails fails the test.
void MakeFile(const std::filesystem::path& path, std::uintmax_t size,
              std::optional<CalendarDate> date = std::nullopt, int hour = 12);

// `text` as one word for sh: in single quotes, each ' written as '\''.
std::string Quoted(const std::string& text);

struct ShellResult {
  int exitCode = -1;  // -1 when the command did not exit normally
  std::string out;
  std::string err;
};
// Runs `command` with sh, its standard input empty, and captures its
// standard output and error.
ShellResult RunShell(const std::string& command);

// Runs the shell `command` in `folder`.
ShellResult RunIn(const std::filesystem::path& folder, const std::string& command);
// Runs the built binary with `arguments` (shell words) in `folder`.
ShellResult RunTalvern(const std::filesystem::path& folder, const std::string& arguments = "");

// The variables that load tests/shims/fault_shim.cpp with `faults` (its
// named faults, separated by commas: "folder-fsync", "stdout-writes=3",
// "file-facts=BOOZ.COM:5") into the program a command runs, and keep a
// sanitizer's runtime from refusing the library loaded before it.
std::vector<std::pair<std::string, std::string>> FaultShimEnvironment(const std::string& faults);
// The same as words for sh to put before a command ("env LD_PRELOAD=...").
std::string WithFaults(const std::string& faults);

// Words for sh to put before a command so that it runs as a user whom
// permission bits bind and who owns `folder` and everything in it: as
// root, nobody (65534) through setpriv, `top` (the test's scratch folder,
// above `folder`) being opened for passing through; as anyone else, none.
// nullopt when setpriv is missing (HaveTool has said so).
std::optional<std::string> AsUnprivilegedOwner(const std::filesystem::path& top,
                                               const std::filesystem::path& folder);

// Words for sh that run a command on one CPU of the process's, and so
// with no listing thread: "taskset -c 3 ".
std::string OnOneCpu();

// True in a CI run, where the environment has CI set to "true".
bool UnderCi();
// True when the shell command `check` succeeds, showing that a tool a test
// needs is there. A test skips when one is missing, but under CI a missing
// tool is a fault: this records a failure then.
bool HaveTool(const std::string& check);
bool HaveTmux();
// The start of a tmux command line for a server of its own, read with the
// settings file `config`: its name has `use`, the test process's number
// and a count ("talvern-fault-1234-2"), so no two panes, tests or runs
// share a server, and a server just killed is never asked to start again
// under its name.
std::string TmuxCommand(const std::string& use, const std::filesystem::path& config);

// The count that panel line `line` (1 to 6, top to bottom) shows on a
// screen given as text, printed in a pipe or captured from a terminal; -1
// when no panel is drawn or the line shows no count. The count stands right
// after the frame, so a message written over the line's words leaves it
// readable.
long PanelCount(const std::string& screen, int line);

// Replaces the first `from` in `file` with `to`; a `from` that is not there
// fails the test.
void Replace(const std::filesystem::path& file, const std::string& from, const std::string& to);

// Copies the shipped examples to `folder` and builds the folders they
// search with the example's setup script.
testing::AssertionResult PrepareExample(const std::filesystem::path& folder);
// The same in dir/run, which it returns; a step that fails fails the test.
std::filesystem::path PrepareExample(const ScopedTempDir& dir);

}  // namespace talvern

#endif  // TALVERN_TESTS_TEST_UTIL_H_
