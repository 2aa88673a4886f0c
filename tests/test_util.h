// Helpers shared by the tests: a fake clock, temporary folders, files, the
// standard field table and a shell runner.
#ifndef TALVERN_TESTS_TEST_UTIL_H_
#define TALVERN_TESTS_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disk/clock.h"
#include "disk/dates.h"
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
  ScopedTempDir();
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
// Joins lines, ending each with CR LF.
std::string CrLf(std::initializer_list<std::string_view> lines);
// `text` padded with spaces to `width`.
std::string Padded(std::string text, size_t width);

struct FieldRow {
  const char* name;
  const char* type;
  int width;
};
// The eleven fields every run defines: 446 characters plus the deletion flag.
extern const std::array<FieldRow, 11> kStandardFields;

// The standard fields as a field table, field 2 (SIZE) `sizeWidth` wide.
std::vector<FieldSpec> StandardFieldSpecs(int sizeWidth = 9);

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

// Copies the shipped examples to `folder` and builds the folders they
// search with the example's setup script.
testing::AssertionResult PrepareExample(const std::filesystem::path& folder);
// The same in dir/run, which it returns; a step that fails fails the test.
std::filesystem::path PrepareExample(const ScopedTempDir& dir);

}  // namespace talvern

#endif  // TALVERN_TESTS_TEST_UTIL_H_
