// Helpers shared by the tests: a fake clock, temporary folders, file bytes.
#ifndef TALVERN_TESTS_TEST_UTIL_H_
#define TALVERN_TESTS_TEST_UTIL_H_

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "database/db_service.h"
#include "disk/clock.h"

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

// Defines the standard fields on a database being created, field 2 (SIZE)
// `sizeWidth` wide. Returns the first status other than kOk, or kOk.
DbStatus DefineStandardFields(DbService& db, DbHandle handle, int sizeWidth = 9);
// Creates `name` with the standard fields, closes it and opens it again for
// writing, as a run does. Returns the first status other than kOk, or kOk.
DbStatus CreateStandardDatabase(DbService& db, std::string_view name, DbHandle* handle,
                                int sizeWidth = 9);

// What a run of a command gave: its exit status and the bytes it printed.
struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// `path` in single quotes for a shell command line.
std::string Quoted(const std::filesystem::path& path);
// Runs the shell `command` in `folder` with its output captured beside the
// folder and its input empty.
Outcome RunIn(const std::filesystem::path& folder, const std::string& command);
// Runs the built binary with `arguments` (shell words) in `folder`.
Outcome RunTalvern(const std::filesystem::path& folder, const std::string& arguments = "");
// A copy of the shipped example in dir/run, with the folders its setup
// script builds.
std::filesystem::path PrepareExample(const ScopedTempDir& dir);

// Sets a file's modification time to the given local date and hour.
// False when the time cannot be set.
bool SetLocalModificationTime(const std::filesystem::path& path, int year, int month, int day,
                              int hour = 12);

}  // namespace talvern

#endif  // TALVERN_TESTS_TEST_UTIL_H_
