// The files discovery never adds: the patterns of TALVERN.IGN beside
// TALVERN.DEF and of the command line's --exclude.
#ifndef TALVERN_DEFINITION_EXCLUSION_LIST_H_
#define TALVERN_DEFINITION_EXCLUSION_LIST_H_

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace talvern {

class FileSystem;

inline constexpr char kExclusionFileName[] = "TALVERN.IGN";
// The longest pattern taken, in bytes.
inline constexpr std::size_t kLongestPattern = 255;

// Whether the wildcard `pattern` matches the whole of `name`, the letters a
// to z without regard to case: "*" any run of characters (the point
// included), "?" one character, any other byte itself.
bool WildcardMatches(std::string_view pattern, std::string_view name);

class ExclusionList {
 public:
  // Reads TALVERN.IGN in the working folder of `files`, when it is there
  // (one pattern a line, CR LF or LF line ends, blanks around a pattern
  // dropped, blank lines and lines beginning with "#" passed by), then
  // `options`, the patterns of --exclude in their order. A pattern is a
  // wildcard matched against a found name, or a folder of `searchList` as
  // TALVERN.DEF writes it (its text up to its last "\" or "/"; "/" and "\"
  // alike, letters without regard to case) and a wildcard matched against
  // the names of that folder only. A bad pattern is an input error naming
  // TALVERN.IGN and its line, or the option: a folder that no search folder
  // has, a folder without a wildcard after it, a pattern over 255 bytes, a
  // NUL byte; so is a TALVERN.IGN that cannot be read or is over 1 MiB.
  // A pattern in UTF-8 is taken in its code page 437 form, as names are.
  Status Read(const FileSystem& files, std::span<const std::string> options,
              std::span<const std::string> searchList);

  // Whether the file `name` (upper case, as a listing holds it) found
  // through entry `prefix` of the search list Read was given is excluded.
  bool Excludes(std::size_t prefix, std::string_view name) const;

  bool empty() const { return patterns_.empty(); }

 private:
  struct Pattern {
    // The places in the search list of the folders it is for; every one
    // when `anywhere`.
    std::vector<std::size_t> prefixes;
    bool anywhere = true;
    std::string wildcard;
  };
  // Takes one pattern; a fault names `file` and `line` (0 for an option,
  // whose `file` is "--exclude=PATTERN").
  Status Add(std::string_view text, const std::string& file, int line,
             std::span<const std::string> searchList);

  std::vector<Pattern> patterns_;
};

}  // namespace talvern

#endif  // TALVERN_DEFINITION_EXCLUSION_LIST_H_
