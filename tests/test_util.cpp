/*
 * Builds the files the tests feed to the program, runs shell commands and turns what they leave
 * behind into text that can be compared. A run passes down as one command string: RunTalvern adds
 * the quoted binary, RunIn puts a cd before it, and RunShell hands the whole to sh and reads its
 * output back from two scratch files. ContentsOf and FactsOf both give maps from name to text, so
 * ChangedNames can compare two snapshots of either kind. WithFaults, AsUnprivilegedOwner and
 * OnOneCpu return words that go straight before a program, so any such text ends in a space.
 */
#include "test_util.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <system_error>

namespace talvern {

// Tries `base` first, then the system's temporary folder. An empty `base` is passed over, as the
// pattern would otherwise be relative to the current folder. If neither attempt succeeds, path_
// stays empty and the destructor has nothing to remove.
ScopedTempDir::ScopedTempDir(const std::filesystem::path& base) {
  for (const std::filesystem::path& folder : {base, std::filesystem::temp_directory_path()}) {
    if (folder.empty()) {
      continue;
    }
    // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string. The
    // folder it makes has mode 0700, which is why AsUnprivilegedOwner must open it for other
    // users.
    std::string pattern = (folder / "talvern-test-XXXXXX").string();
    if (const char* made = mkdtemp(pattern.data()); made != nullptr) {
      path_ = made;
      return;
    }
  }
}

ScopedTempDir::~ScopedTempDir() {
  // The error_code overload reports a failed removal here instead of throwing, since an exception
  // leaving a destructor would end the test program.
  std::error_code ignored;
  if (!path_.empty()) {
    std::filesystem::remove_all(path_, ignored);
  }
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path());
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  // Inserting an empty buffer sets the fail bit of `bytes`, but str() still works, so an empty
  // file and one that did not open both give "".
  bytes << in.rdbuf();
  return bytes.str();
}

FolderContents ContentsOf(const std::filesystem::path& folder, bool recursive) {
  FolderContents contents;
  // Keys are relative to `folder`, so they don't depend on where the scratch folder lies. The
  // regular-file check follows links: a link to a file is recorded with the bytes of its target.
  auto take = [&](const std::filesystem::directory_entry& entry) {
    contents[entry.path().lexically_relative(folder).string()] =
        entry.is_regular_file() ? ReadFile(entry.path()) : "(folder)";
  };
  if (recursive) {
    std::for_each(std::filesystem::recursive_directory_iterator(folder),
                  std::filesystem::recursive_directory_iterator(), take);
  } else {
    std::for_each(std::filesystem::directory_iterator(folder),
                  std::filesystem::directory_iterator(), take);
  }
  return contents;
}

FolderContents FactsOf(const std::filesystem::path& folder) {
  FolderContents facts;
  // The folder itself comes first and gets the key ".", so a change to its own mode or times shows
  // up as well as changes to its entries.
  std::vector<std::filesystem::path> paths{folder};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    paths.push_back(entry.path());
  }
  for (const std::filesystem::path& path : paths) {
    // lstat describes a link itself and not its target. The access time is left out of the text
    // below, so merely reading a file does not count as a change.
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
      ADD_FAILURE() << "cannot stat " << path;
      continue;
    }
    // The nanoseconds are not padded with zeros: 5 s and 7 ns gives "5.7", while five and a half
    // seconds gives "5.500000000". The text serves to tell times apart, not to be read as a
    // decimal number.
    auto nanoseconds = [](const timespec& time) {
      return std::to_string(time.tv_sec) + "." + std::to_string(time.tv_nsec);
    };
    std::ostringstream text;
    text << std::oct << status.st_mode << std::dec << " size " << status.st_size << " mtime "
         << nanoseconds(status.st_mtim) << " ctime " << nanoseconds(status.st_ctim);
    if (S_ISLNK(status.st_mode)) {
      text << " -> " << std::filesystem::read_symlink(path).string();
    }
    facts[path.lexically_relative(folder).string()] = text.str();
  }
  return facts;
}

// The first pass finds names removed or changed, the second those added, so no name is listed
// twice. From {a:1, b:1} to {aa:1, b:2} the passes give a, b and then aa; the sort makes that a,
// aa, b.
std::vector<std::string> ChangedNames(const FolderContents& before, const FolderContents& after) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : before) {
    auto now = after.find(name);
    if (now == after.end() || now->second != bytes) {
      names.push_back(name);
    }
  }
  for (const auto& entry : after) {
    if (before.count(entry.first) == 0) {
      names.push_back(entry.first);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> Listing(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory iterator promises no order, so without the sort a comparison with a fixed list
  // could fail by chance.
  std::sort(names.begin(), names.end());
  return names;
}

std::string CrLf(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text.append(line);
    text += "\r\n";
  }
  return text;
}

std::string CrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// Text already at or over `width` comes back whole. The test before the subtraction matters
// because the sizes are unsigned and the difference would wrap round to a huge count.
std::string Padded(std::string text, size_t width) {
  return text.append(width > text.size() ? width - text.size() : 0, ' ');
}

std::string CatalogLine(std::string_view name, std::string_view size, std::string_view date,
                        char mark, std::string_view description, std::string_view code,
                        std::size_t width) {
  // The fixed part adds up to 33 columns: 12 for the name, 10 for the size, then a blank, 8 for
  // the date, a blank and the mark. A size of "18304" gets five blanks before it. The last padding
  // fills out a code shorter than three characters.
  std::string line = Padded(std::string(name), 12);
  line += std::string(size.size() < 10 ? 10 - size.size() : 0, ' ').append(size);
  line += " " + Padded(std::string(date), 8) + " " + mark;
  line += Padded(std::string(description), width).append(code);
  return Padded(line, 36 + width);
}

std::string TextOf(const Status& status) {
  return status.ok() ? "ok" : status.error().text;
}

std::string ContinuationLine(std::string_view text, std::string_view beyond) {
  std::string line(79, ' ');
  // Each replace swaps as many characters as it puts in, so the line keeps its 79 columns while
  // the texts fit. A `text` of 74 characters fills indexes 2 to 75; `beyond` starts at 76 and,
  // written second, overwrites a longer `text` there.
  line.replace(2, text.size(), text);
  line.replace(76, beyond.size(), beyond);
  return line;
}

// The order matters: DefinitionText writes the rows as they stand, and StandardFieldSpecs changes
// the width of SIZE by its index, 1. The widths add up as 75 for the first five fields, 370 for
// the five EXT fields and 1 for OFFLINE, 446 in all.
const std::array<FieldRow, 11> kStandardFields = {{
    {"NAME", "C", 12},
    {"SIZE", "N", 9},
    {"DATE", "D", 8},
    {"DESCRIPT", "C", 43},
    {"CODE", "C", 3},
    {"EXT1", "C", 74},
    {"EXT2", "C", 74},
    {"EXT3", "C", 74},
    {"EXT4", "C", 74},
    {"EXT5", "C", 74},
    {"OFFLINE", "L", 1},
}};

std::vector<FieldSpec> StandardFieldSpecs(int sizeWidth) {
  std::vector<FieldSpec> fields;
  for (const FieldRow& field : kStandardFields) {
    fields.push_back(FieldSpec{field.name, field.type, field.width});
  }
  fields[1].length = sizeWidth;
  return fields;
}

std::string DefinitionText(const DefinitionLines& lines) {
  std::string text = CrLf({lines.catalog + "  the catalog", lines.defaultCode + "  code",
                           "43  width", lines.defaultDescription + "  default",
                           std::to_string(lines.extendedLines) + "  extended lines",
                           lines.database + "  the output", "11  fields"});
  for (const FieldRow& field : kStandardFields) {
    text += std::string(field.name) + "," + field.type + "," + std::to_string(field.width) + "\r\n";
  }
  text += std::to_string(lines.searchList.size()) + "  directories\r\n";
  return text + CrLf(lines.searchList);
}

std::string ExampleSummary(const std::vector<std::string>& added, int verified) {
  std::string text = CrLf({
      "- Error NULU152.LBR  not found, not Offline, removed.",
      "+ Error LBREXT22.ARC date was 07-21-90 but adjusted to 08/02/90",
      "+ Error LBREXT22.ARC size was    18262 but adjusted to    18304",
      "+ Error DELBR.COM    size was    13312 but adjusted to    13440",
      "+ Error CRLZH20.LBR  date was 04-04-92 but adjusted to 05/02/92",
      "+ Error CPMUNARJ.ARK date was 01-17-93 but adjusted to 01/17/04",
  });
  for (const std::string& name : added) {
    text += "+ Error " + Padded(name, 12) + ", was located and added.\r\n";
  }
  // Right-aligns a number in five columns and adds a blank: 12 gives three blanks, "12" and one
  // more. The number must have at most five digits, because 5 - digits.size() is unsigned.
  auto count = [](std::size_t n) {
    std::string digits = std::to_string(n);
    return std::string(5 - digits.size(), ' ') + digits + " ";
  };
  const std::size_t offline = 1;
  const std::size_t removed = 1;
  text += CrLf({
      "The following summary indicates the potential changes made to ",
      "CATALOG.QEL if a new one is created from your dBASE III",
      "compatable program:",
  });
  text += count(verified) + "pre-existing file(s) verified, and/or adjusted.\r\n";
  text += count(offline) + "pre-verified file(s) assumed to be offline.\r\n";
  text += count(added.size()) + "file(s) added to the data base.\r\n";
  text += count(removed) + "file(s) removed from the data base.\r\n";
  // The removed entry is not part of the total: with 10 verified and 2 added the total is 10 + 1 +
  // 2 = 13.
  text += "-----\r\n" + count(verified + offline + added.size()) +
          "Total files placed into TALVERN.DBF\r\n";
  return text;
}

bool SetLocalModificationTime(const std::filesystem::path& path, int year, int month, int day,
                              int hour) {
  std::tm local{};
  // std::tm counts years from 1900 and months from 0, so January 1993 is year 93, month 0. With
  // tm_isdst at -1, mktime works out whether summer time applies on that day; a fixed 0 would
  // shift the hour of summer dates.
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_isdst = -1;
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = std::mktime(&local);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

void MakeFile(const std::filesystem::path& path, std::uintmax_t size,
              std::optional<CalendarDate> date, int hour) {
  // The order counts: resize_file needs a file that exists, and resizing changes the modification
  // time, so the date is set last.
  WriteFile(path, "");
  std::error_code error;
  std::filesystem::resize_file(path, size, error);
  EXPECT_FALSE(error) << path << ": " << error.message();
  if (date) {
    EXPECT_TRUE(SetLocalModificationTime(path, date->year, date->month, date->day, hour)) << path;
  }
}

// Inside single quotes sh gives no character a special meaning, and a quote can't be escaped
// there. So each one closes the word, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'. Empty text becomes '', which is still one word.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

ShellResult RunShell(const std::string& command) {
  ScopedTempDir capture;
  std::filesystem::path out = capture.path() / "stdout";
  std::filesystem::path err = capture.path() / "stderr";
  // The parentheses make the redirections cover the whole command; without them, in "cd x && y"
  // they would apply to y alone.
  std::string line =
      "( " + command + " ) >" + Quoted(out.string()) + " 2>" + Quoted(err.string()) + " </dev/null";
  int status = std::system(line.c_str());
  ShellResult result;
  // std::system returns a wait status, not an exit code, and -1 when no child could be made. The
  // output files are read below while `capture` still exists, as its destructor deletes them.
  result.exitCode = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

testing::AssertionResult PrepareExample(const std::filesystem::path& folder) {
  std::filesystem::path examples = std::filesystem::path(TALVERN_SOURCE_DIR) / "examples";
  std::error_code error;
  // Without the recursive option, subfolders would not be copied. No overwrite option is given, so
  // a file already present in `folder` makes the copy fail.
  std::filesystem::copy(examples, folder, std::filesystem::copy_options::recursive, error);
  if (error) {
    return testing::AssertionFailure() << "copying " << examples << ": " << error.message();
  }
  ShellResult setup = RunShell("cd " + Quoted(folder.string()) + " && sh ./setup.sh");
  if (setup.exitCode != 0) {
    return testing::AssertionFailure() << "setup.sh exit " << setup.exitCode << ": " << setup.err;
  }
  return testing::AssertionSuccess();
}

ShellResult RunIn(const std::filesystem::path& folder, const std::string& command) {
  // When cd fails, && keeps the command from running in the wrong folder, and the exit code is
  // that of cd. This covers the command up to its first ; or ||.
  return RunShell("cd " + Quoted(folder.string()) + " && " + command);
}

ShellResult RunTalvern(const std::filesystem::path& folder, const std::string& arguments) {
  return RunIn(folder, Quoted(TALVERN_BINARY) + (arguments.empty() ? "" : " " + arguments));
}

std::vector<std::pair<std::string, std::string>> FaultShimEnvironment(const std::string& faults) {
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  // Options already in ASAN_OPTIONS are kept, with the extra one joined after a colon.
  return {
      {"LD_PRELOAD", TALVERN_FAULT_SHIM},
      {"TALVERN_SHIM_FAULTS", faults},
      {"ASAN_OPTIONS",
       std::string(sanitizer == nullptr ? "" : sanitizer) + ":verify_asan_link_order=0"},
  };
}

std::string WithFaults(const std::string& faults) {
  // env sets the variables for the one program that follows, so the library is not loaded into the
  // test process or the shell that starts the command.
  std::string words = "env";
  for (const auto& [name, value] : FaultShimEnvironment(faults)) {
    words += " " + name + "=" + Quoted(value);
  }
  return words + " ";
}

std::optional<std::string> AsUnprivilegedOwner(const std::filesystem::path& top,
                                               const std::filesystem::path& folder) {
  if (::geteuid() != 0) {
    // The empty string is a value, unlike nullopt: a caller can put it before the command and run
    // as the present user.
    return "";
  }
  if (!HaveTool("command -v setpriv")) {
    return std::nullopt;
  }
  constexpr uid_t kNobody = 65534;
  // lchown changes a link itself. A chown that followed links could hand files outside `folder` to
  // the other user.
  EXPECT_EQ(0, ::lchown(folder.c_str(), kNobody, kNobody)) << folder;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    EXPECT_EQ(0, ::lchown(entry.path().c_str(), kNobody, kNobody)) << entry.path();
  }
  // Execute permission alone lets the other user pass through `top` without listing it. The
  // numbers in the command below must match kNobody, or the files would belong to someone else.
  std::filesystem::permissions(top, std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  return "setpriv --reuid=65534 --regid=65534 --clear-groups ";
}

std::string OnOneCpu() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  // Takes the lowest CPU the process may use, as CPU 0 may be outside its set and taskset would
  // then fail. With CPUs 2 and 3 allowed the result is "taskset -c 2 ". The loop's bound keeps the
  // index within the set.
  int cpu = 0;
  if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
    while (cpu < CPU_SETSIZE - 1 && !CPU_ISSET(cpu, &cpus)) {
      ++cpu;
    }
  }
  return "taskset -c " + std::to_string(cpu) + " ";
}

bool UnderCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

bool HaveTool(const std::string& check) {
  if (std::system((check + " >/dev/null 2>&1").c_str()) == 0) {
    return true;
  }
  if (UnderCi()) {
    // The failure is recorded without ending the test, and false is still returned, so the caller
    // takes its usual path for a missing tool.
    ADD_FAILURE() << "a tool the test needs is missing under CI: " << check;
  }
  return false;
}

bool HaveTmux() {
  return HaveTool("command -v tmux");
}

std::string TmuxCommand(const std::string& use, const std::filesystem::path& config) {
  // The atomic counter gives calls from several threads different numbers, and the process number
  // separates test processes running at once. `use` goes into the command unquoted, so it must be
  // a plain word.
  static std::atomic<int> count{0};
  return "env -u TMUX tmux -u -L talvern-" + use + "-" + std::to_string(::getpid()) + "-" +
         std::to_string(++count) + " -f " + Quoted(config.string());
}

long PanelCount(const std::string& screen, int line) {
  std::istringstream lines(screen);
  int row = -1;  // the line of the panel, once its top edge is seen
  for (std::string text; std::getline(lines, text);) {
    // The top edge is row 0 and the line after it row 1. Once it is found, a second top edge
    // further down does not restart the count.
    if (row < 0 && text.find("\u2554") != std::string::npos) {
      row = 0;
    } else if (row >= 0 && ++row == line) {
      std::size_t at = text.find("\u2551");
      if (at == std::string::npos) {
        return -1;
      }
      // A count too wide for its field is written after a "%".
      std::size_t first = text.find_first_not_of(" %", at + 3);
      // The frame character takes three bytes in UTF-8, hence the step of 3 above. After the
      // frame, "  18 files" gives 18 and "%12345" gives 12345. If no digit follows, `first` equals
      // `end` and the result is -1.
      std::size_t end = text.find_first_not_of("0123456789", first);
      return first == end ? -1 : std::stol(text.substr(first, end - first));
    }
  }
  return -1;
}

void Replace(const std::filesystem::path& file, const std::string& from, const std::string& to) {
  std::string text = ReadFile(file);
  std::size_t at = text.find(from);
  // A failed ASSERT returns from this function alone, leaving the file as it was. A caller that
  // must stop too wraps the call in ASSERT_NO_FATAL_FAILURE.
  ASSERT_NE(std::string::npos, at) << from;
  text.replace(at, from.size(), to);
  WriteFile(file, text);
}

std::filesystem::path PrepareExample(const ScopedTempDir& dir) {
  std::filesystem::path folder = dir.path() / "run";
  // ASSERT macros can't be used in a function that returns a value, so a failure is recorded and
  // the path is returned all the same.
  EXPECT_TRUE(PrepareExample(folder));
  return folder;
}

}  // namespace talvern
