// One folder's ordinary files, read in one walk and kept compact: 28 bytes
// a file, in the order the folder gives them, in blocks that never move.
#ifndef TALVERN_SEARCH_FOLDER_LISTING_H_
#define TALVERN_SEARCH_FOLDER_LISTING_H_

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/stop_flag.h"
#include "dates/dates.h"
#include "files/same_file.h"

namespace talvern {

class LocalDays;

// What counts as an ordinary file on this system: its name, in code page
// 437 (one byte a character), has the 8.3 form (1 to 8 characters,
// optionally "." and 1 to 3 more, no second "."), does not begin with "."
// and holds no space, control byte or any of "*+,/:;<=>?[\]|.
bool IsShortName(std::string_view name);

// A file's size in two halves, so that a file needs no more than four
// bytes' alignment: 28 bytes a file.
class FileSize {
 public:
  FileSize() = default;
  FileSize(std::uint64_t size)
      : low_(static_cast<std::uint32_t>(size)), high_(static_cast<std::uint32_t>(size >> 32)) {}
  operator std::uint64_t() const { return std::uint64_t{high_} << 32 | low_; }

 private:
  std::uint32_t low_ = 0;
  std::uint32_t high_ = 0;
};

// One file: its name, size and modification day.
struct ListedFile {
  FileSize size;
  char name[12] = {};  // upper-cased, zero bytes after a shorter name
  // Until the listing is added to a name table: where the listing keeps
  // what it holds of the name beyond `name` (plus 1; 0: nothing), the name
  // before upper-casing and, for a file taken from UTF-8, the name as the
  // folder holds it. Then: the next file of the same name in another
  // listing, as the name table numbers files (plus 1; 0: none).
  std::uint32_t next = 0;
  // The day in local time, within 1980-01-01 to 2107-12-31 (the days a
  // catalog's date can stand for), packed as DOS packs it: the years since
  // 1980, month and day in 7, 4 and 5 bits.
  std::uint16_t packedDay = 0;
  // Set once a record carries the name, so discovery passes it by.
  bool marked : 1 = false;
  // Whether the folder holds the name in UTF-8 (`name` is its code page
  // 437 form).
  bool fromUtf8 : 1 = false;
  // Another name of the folder upper-cases alike and comes first: this
  // file is not seen.
  bool hidden : 1 = false;
  // The file is one of those WatchFor names (the same device and inode).
  bool watched : 1 = false;
  // The file's local day lies before 1980 or after 2107: packedDay holds
  // the nearer end.
  bool dayHeld : 1 = false;

  std::string_view Name() const;
  CalendarDate date() const;
};
static_assert(sizeof(ListedFile) == 28, "a file takes 28 bytes");

class FolderListing {
 public:
  // Reads the regular files of folder `path` (symbolic links followed,
  // ones that lead nowhere left out) whose names are short. A name the
  // folder holds in well-formed UTF-8 is taken in its code page 437 form,
  // and left out when it holds a character code page 437 lacks; any other
  // name is taken byte for byte (a copy of a DOS disk holds code page 437
  // bytes). Names that upper-case alike are all kept here; Precedes tells
  // which one is seen. Returns 0, or the errno of the failure that kept the folder from
  // being listed, which error() then gives too; such a listing holds no
  // file. A file whose facts cannot be read for any reason but one that
  // says it is not there (LeadsNowhere) is such a failure, and
  // failureSubject() then gives the file's name before upper-casing (none
  // when the folder itself cannot be searched, EACCES for each file). Any
  // failure while the folder is read is one too, ENOENT included: the names
  // not yet read are not known to be gone. `stop` is looked at between
  // entries: once it is raised the reading ends with EINTR.
  int Read(const std::string& path, StopFlag stop = {});
  int error() const { return error_; }
  // Whether the folder was not there when it was opened (ENOENT then): the
  // one failure that tells its files are gone.
  bool missing() const { return missing_; }
  // What the failure concerns, to lead its reason: a file's name, or what
  // Refuse was given ("more files than 10 in the search folders
  // together"); empty when it concerns the folder itself.
  const std::string& failureSubject() const { return failureSubject_; }

  // Files the listing marks `watched` when it meets them, under whatever
  // name; `files` must outlive the reading. Set before Read or ReadNames.
  void WatchFor(std::span<const FileIdentity> files) { watched_ = files; }

  // Read in three steps, so that the stat calls of a large folder can be
  // shared among threads. ReadNames walks the folder once and keeps the
  // short names (size() counts them; a failure leaves none). StatFiles asks
  // for the facts of the names [begin, end), their days through `days`
  // (one per thread, kept across its ranges); calls for ranges that do not
  // overlap may run at once. Finish drops the names that are no regular
  // file, closes the folder and returns what Read returns.
  int ReadNames(const std::string& path, StopFlag stop);
  void StatFiles(std::size_t begin, std::size_t end, StopFlag stop, LocalDays* days);
  int Finish();

  FolderListing() = default;
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;
  ~FolderListing();

  std::size_t size() const { return count_; }
  ListedFile& operator[](std::size_t i) { return blocks_[i / kBlockFiles][i % kBlockFiles]; }
  const ListedFile& operator[](std::size_t i) const {
    return blocks_[i / kBlockFiles][i % kBlockFiles];
  }

  // Of two files of this listing whose names upper-case alike, whether `a`
  // is the one seen: the first in byte order of the name before
  // upper-casing, and of two the same in code page 437, the one the folder
  // holds in those bytes rather than in UTF-8. The same on every file
  // system, whatever order the folder gives.
  bool Precedes(const ListedFile& a, const ListedFile& b) const;
  // Drops what only Precedes needs, and sets each file's `next` to 0 for
  // the name table.
  void ForgetOriginals();
  // Drops every file, as a folder that could not be listed holds none:
  // error() gives `error` from now on, and failureSubject() `what`.
  void Refuse(int error, std::string what);

 private:
  // 28 KiB a block: a listing grows without copying or doubling, and its
  // last block leaves little unused.
  static constexpr std::size_t kBlockFiles = 1024;

  ListedFile& Append();
  void Clear();

  std::vector<std::unique_ptr<ListedFile[]>> blocks_;
  std::size_t count_ = 0;
  // What a file's `next` points to while the listing is read: the name
  // before upper-casing (its bytes as `name` holds them, when they are the
  // same), and where utf8Names_ holds the name as the folder does (plus 1;
  // 0: none), for each file whose name differs upper-cased or comes from
  // UTF-8.
  struct HeldName {
    std::array<char, sizeof ListedFile{}.name> original;
    std::uint32_t utf8 = 0;
  };
  const char* OriginalOf(const ListedFile& file) const;
  std::vector<HeldName> held_;
  int error_ = 0;
  bool missing_ = false;
  std::string failureSubject_;
  std::span<const FileIdentity> watched_;
  // While the folder is read: the folder, the names of files taken from
  // UTF-8 as the folder holds them, the first failure of a stat call that
  // ends the reading, and the file it concerns (plus 1; 0: the folder),
  // set only by the call that stored the failure.
  int folderFd_ = -1;
  std::vector<std::string> utf8Names_;
  std::atomic<int> statError_{0};
  std::size_t statFailed_ = 0;
};

}  // namespace talvern

#endif  // TALVERN_SEARCH_FOLDER_LISTING_H_
