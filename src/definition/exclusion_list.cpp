/*
 * Turns exclusion patterns from a file and from the command line into one list and tests found
 * names against it. Read empties the list, then hands each file line and after that each option to
 * Add, which checks the text, ties a folder to its places in the search list and stores the rest
 * as a wildcard. Excludes walks the stored patterns. Folders are kept as indices, so Excludes must
 * be asked with places in the same search list Read was given.
 */
#include "definition/exclusion_list.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "base/cp437.h"
#include "base/text.h"
#include "definition/definition_reader.h"
#include "files/file_access.h"
#include "files/file_error.h"
#include "files/file_system.h"
#include "files/input_fault.h"

namespace talvern {

namespace {

// An exclusion list is a few lines long: a larger file is some other file.
constexpr std::size_t kMostFileBytes = 1024 * 1024;

// A folder text as it is compared: "/" as "\", the letters upper-cased.
std::string FolderKey(std::string_view folder) {
  std::string key(folder);
  for (char& c : key) {
    c = c == '/' ? '\\' : UpperAscii(c);
  }
  return key;
}

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    return {};
  }
  return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

}  // namespace

bool WildcardMatches(std::string_view pattern, std::string_view name) {
  // The usual walk with one star remembered: on a mismatch after a star,
  // the star takes one more character.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t starName = 0;
  // Pattern "*.BAK" on "A.B.BAK": the star takes "A" and ".B" matches, but the pattern's "A" fails
  // on the second point. The walk returns to the star, which grows to "A.B", and ".BAK" then
  // matches to the end.
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      starName = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || UpperAscii(pattern[p]) == UpperAscii(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      // Only the latest star needs retrying, since it can take whatever an earlier one would.
      // starName grows each time, so the walk ends.
      p = star + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  // With the name used up, only stars may be left: "A*" matches "A", "A?" does not.
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

Status ExclusionList::Add(std::string_view text, const std::string& file, int line,
                          std::span<const std::string> searchList) {
  auto fault = [&](const char* message, const std::string& reason) {
    return InputFaultError(message, file, line, reason);
  };
  if (text.size() > kLongestPattern) {
    return fault(kOverflowMessage, "the pattern is longer than 255 bytes");
  }
  if (text.find('\0') != std::string_view::npos) {
    return fault(kIllegalFunctionCallMessage, "the pattern holds a NUL byte");
  }
  Pattern pattern;
  const std::size_t folderLength = FolderPartLength(text);
  pattern.wildcard = text.substr(folderLength);
  if (folderLength > 0) {
    const std::string folder = FolderKey(text.substr(0, folderLength));
    // No stop at the first hit: several entries can share a folder, as "C:\A\X" and "c:/a/" do,
    // and the pattern holds for each.
    for (std::size_t i = 0; i < searchList.size(); ++i) {
      std::string_view prefix = searchList[i];
      prefix = prefix.substr(0, prefix.find('\0'));
      if (FolderKey(prefix.substr(0, FolderPartLength(prefix))) == folder) {
        pattern.prefixes.push_back(i);
      }
    }
    const std::string shown(text.substr(0, folderLength));
    if (pattern.prefixes.empty()) {
      return fault(kIllegalFunctionCallMessage,
                   shown + " is no search folder of " + kDefinitionFileName);
    }
    if (pattern.wildcard.empty()) {
      return fault(kIllegalFunctionCallMessage,
                   "no name pattern follows the folder " + shown + " (" + shown + "* for all)");
    }
    pattern.anywhere = false;
  }
  // Names a Linux disk holds in UTF-8 are matched in code page 437: so is
  // a pattern written in UTF-8.
  std::string cp437;
  if (Utf8ToCp437(pattern.wildcard, &cp437) == Utf8ToCp437Result::kConverted) {
    pattern.wildcard = std::move(cp437);
  }
  patterns_.push_back(std::move(pattern));
  return Status();
}

Status ExclusionList::Read(const FileSystem& files, std::span<const std::string> options,
                           std::span<const std::string> searchList) {
  patterns_.clear();
  Result<std::filesystem::path> path = files.Resolve(kExclusionFileName);
  if (!path.ok()) {
    return UnresolvedFaultError(kExclusionFileName, path.error());
  }
  std::error_code missing;
  // symlink_status does not follow links, so a dangling link counts as present and ends in an open
  // error instead of passing as no file.
  if (std::filesystem::symlink_status(*path, missing).type() !=
      std::filesystem::file_type::not_found) {
    FileError error;
    const int fd = OpenToRead(*path, &error);
    if (fd < 0) {
      return OpenFaultError(kExclusionFileName, error);
    }
    std::string text;
    // One byte past the limit is asked for, so a file of exactly 1 MiB passes and a larger one
    // shows without being read whole.
    const int failed = ReadAt(fd, kMostFileBytes + 1, 0, &text);
    ::close(fd);
    if (failed != 0) {
      return InputFaultError(kDeviceErrorMessage, kExclusionFileName, 0,
                             DescribeFileError(failed, FileOperation::kOpen).text);
    }
    if (text.size() > kMostFileBytes) {
      return InputFaultError(kOverflowMessage, kExclusionFileName, 0,
                             "the file is larger than 1 MiB");
    }
    int line = 0;
    for (std::size_t start = 0; start < text.size();) {
      ++line;
      // A last line without a line end runs to the end of the text; start then passes the size and
      // the loop ends.
      const std::size_t end = std::min(text.find('\n', start), text.size());
      std::string_view row = std::string_view(text).substr(start, end - start);
      if (!row.empty() && row.back() == '\r') {
        row.remove_suffix(1);
      }
      start = end + 1;
      row = TrimBlanks(row);
      if (row.empty() || row.front() == '#') {
        continue;
      }
      // The first fault ends the reading, with the patterns before it still in the list.
      if (Status added = Add(row, kExclusionFileName, line, searchList); !added.ok()) {
        return added;
      }
    }
  }
  for (const std::string& option : options) {
    if (Status added = Add(TrimBlanks(option), "--exclude=" + option, 0, searchList); !added.ok()) {
      return added;
    }
  }
  return Status();
}

bool ExclusionList::Excludes(std::size_t prefix, std::string_view name) const {
  for (const Pattern& pattern : patterns_) {
    // A pattern tied to a folder is passed over unless `prefix` is among its places.
    if (!pattern.anywhere && std::find(pattern.prefixes.begin(), pattern.prefixes.end(), prefix) ==
                                 pattern.prefixes.end()) {
      continue;
    }
    if (WildcardMatches(pattern.wildcard, name)) {
      return true;
    }
  }
  return false;
}

}  // namespace talvern
