// Maps the DOS-style names of the definition file onto the host file system.
#ifndef TALVERN_FILES_FILE_SYSTEM_H_
#define TALVERN_FILES_FILE_SYSTEM_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace talvern {

// Upper-cases the letters a to z only; every other byte stays.
std::string UpperCase(std::string_view text);
void UpperCaseInPlace(std::string* text);

// Whether two names are equal when the letters a to z are compared
// without regard to case.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// Whether a name that failed with `errorNumber` (an errno value) is surely
// not there: it does not exist, a folder on its way is a file, or symbolic
// links lead in a circle. Any other failure says nothing either way.
bool LeadsNowhere(int errorNumber);

// How the listing of a folder ended: `error` is 0, or the errno of the
// failure that kept the folder from being listed, met when it was opened or
// while it was read.
struct ListingEnd {
  int error = 0;
  bool whileReading = false;
  // Whether the folder is surely not there: it could not be opened for a
  // reason LeadsNowhere gives. A failure while it is read, ENOENT
  // included, leaves the names not yet read unknown.
  bool Missing() const;
};

// Puts into *names the entries of `folder` whose names equal `name` but
// for case, in byte order. Any failure leaves *names empty.
//
// Its two callers treat two such names apart on purpose. The run
// (FileSystem::Resolve), when a name is not there as written, takes the
// first: its names come from TALVERN.DEF, written for a system where a name
// has one case, and byte order puts upper case first, the form the run
// itself writes, so a run finds what the run before it made. The
// write-back (--write-catalog) refuses two: it reads a database other
// programs may have written in a case of their own, and taking the wrong
// one would write a catalog from some other file over the user's catalog.
ListingEnd NamesIgnoringCase(const std::filesystem::path& folder, std::string_view name,
                             std::vector<std::string>* names);

class FileSystem {
 public:
  // Relative names resolve against `base` (the run's working folder).
  explicit FileSystem(std::filesystem::path base);

  // Turns a name as the definition file writes it into a host path. Both
  // "\" and "/" separate components. A component that does not exist as
  // written is replaced by the first entry of its folder, in byte order,
  // whose name matches it case-insensitively; when none matches, or the
  // folder leads nowhere, it and the components after it are kept as
  // written. A trailing separator is kept. A folder that exists but cannot
  // be listed leaves it unknown whether a match is there: an input error
  // "FOLDER: REASON" (the folder as Shown gives it, the system's reason).
  Result<std::filesystem::path> Resolve(std::string_view name) const;

  // How messages name a host path: relative to the working folder when
  // inside it, in full otherwise (the working folder itself too).
  std::string Shown(const std::filesystem::path& path) const;

  const std::filesystem::path& base() const { return base_; }

 private:
  std::filesystem::path base_;
};

}  // namespace talvern

#endif  // TALVERN_FILES_FILE_SYSTEM_H_
