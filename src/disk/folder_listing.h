// One folder's ordinary files, read once and kept compact: about 32 bytes a
// file, sorted by upper-cased name for lookups and "*.*" walks.
#ifndef TALVERN_DISK_FOLDER_LISTING_H_
#define TALVERN_DISK_FOLDER_LISTING_H_

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/stop_flag.h"
#include "disk/dates.h"

namespace talvern {

// What counts as an ordinary file on this system: its name, in code page
// 437 (one byte a character), has the 8.3 form (1 to 8 characters,
// optionally "." and 1 to 3 more, no second "."), does not begin with "."
// and holds no space, control byte or any of "*+,/:;<=>?[\]|.
bool IsShortName(std::string_view name);

// One file: its name, size and modification day.
struct ListedFile {
  std::uint64_t size = 0;
  char name[12] = {};  // upper-cased, zero bytes after a shorter name
  // The day in local time, within 1980-01-01 to 2107-12-31: the days a
  // catalog's date can stand for.
  std::uint16_t year = 0;
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  // Set once a record carries the name, so discovery passes it by.
  bool marked = false;
  // While the folder is read: whether the folder holds the name in UTF-8
  // (`name` is its code page 437 form).
  bool fromUtf8 = false;
  // While the folder is read: where the name before upper-casing (in code
  // page 437) is kept, when that differs from `name`.
  std::uint32_t original = 0;

  std::string_view Name() const;
  CalendarDate date() const { return CalendarDate{year, month, day}; }
};

class FolderListing {
 public:
  // Reads the regular files of folder `path` (symbolic links followed,
  // dangling ones left out) whose names are short. A name the folder holds
  // in well-formed UTF-8 is taken in its code page 437 form, and left out
  // when it holds a character code page 437 lacks; any other name is taken
  // byte for byte (a copy of a DOS disk holds code page 437 bytes). Of
  // names that upper-case alike only the first in byte order is kept, and
  // of two that are the same in code page 437, the one the folder holds in
  // those bytes rather than in UTF-8. Returns 0, or the errno of
  // the failure that kept the folder from being listed, which error() then
  // gives too; such a listing holds no file. `stop` is looked at
  // between entries: once it is raised the reading ends with EINTR.
  int Read(const std::string& path, StopFlag stop = {});
  int error() const { return error_; }

  std::size_t size() const { return files_.size(); }
  const ListedFile& operator[](std::size_t i) const { return files_[i]; }
  std::span<const ListedFile> files() const { return files_; }

  // The position of the file named `name` (letters compared without regard
  // to case, trailing spaces not part of it), or size() when none is.
  std::size_t Find(std::string_view name) const;
  // The files whose names begin with `start` (letters compared without
  // regard to case), as [*first, *last).
  void Range(std::string_view start, std::size_t* first, std::size_t* last) const;
  // Marks the file named `name`, as Find finds it, when there is one.
  void Mark(std::string_view name);

 private:
  std::vector<ListedFile> files_;
  int error_ = 0;
};

}  // namespace talvern

#endif  // TALVERN_DISK_FOLDER_LISTING_H_
