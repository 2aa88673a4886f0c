// Finds ordinary files by a path pattern and gives the name, size and date
// of the current match, in the manner of DOS find-first and find-next.
#ifndef TALVERN_DISK_DIRECTORY_SEARCH_H_
#define TALVERN_DISK_DIRECTORY_SEARCH_H_

#include <csignal>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/stop_flag.h"
#include "disk/dates.h"
#include "disk/file_error.h"
#include "disk/folder_listing.h"

namespace talvern {

class FileSystem;

// The mask every caller passes: ordinary files, read-only and archive ones
// included. Hidden, system and directory bits select nothing more here.
constexpr int kOrdinaryFiles = 32;

// Search statuses. Callers test only zero against non-zero.
constexpr std::int16_t kSearchMatch = 0;
constexpr std::int16_t kSearchEmptyPattern = -1;
constexpr std::int16_t kSearchFileNotFound = 2;
constexpr std::int16_t kSearchPathNotFound = 3;
constexpr std::int16_t kSearchAccessDenied = 5;
constexpr std::int16_t kSearchNoMoreFiles = 18;

// The size a match's two words stand for: the low word taken as unsigned
// plus the high part times 65536.
double DiskSize(std::int16_t low, std::int64_t high);

// Month (bits 8-5), day (bits 4-0) and year (1980 + bits 15-9) of a DOS
// date word, unchecked: 0 gives month 0, day 0, year 1980.
CalendarDate UnpackDateWord(std::uint16_t word);

// An ordinary file is a regular file (symbolic links followed, dangling ones
// left out) with a short name. Each folder's listing is read once, on first
// use, and kept for the life of the object: later changes to the folder are
// not seen. The search block (where a search stands and the facts of its
// current match) is private and survives anything done between two calls.
class DirectorySearch {
 public:
  // `files` resolves the folder part of patterns and must outlive this
  // object. `stop` is looked at between the entries of
  // a folder being listed: once it is set the listing is abandoned, not
  // kept, and the folder reads as one that cannot be listed (EINTR).
  explicit DirectorySearch(const FileSystem& files, StopFlag stop = {});
  ~DirectorySearch();
  DirectorySearch(const DirectorySearch&) = delete;
  DirectorySearch& operator=(const DirectorySearch&) = delete;

  // Starts a search. `pattern` is the text up to its NUL (a NUL inside the
  // view ends it there); an empty view gives kSearchEmptyPattern and leaves
  // the search block as it was. The text up to the last "\" or "/" names
  // the folder (empty: the current folder); the rest is the name part. A
  // name part ending in "*.*" gives, sorted by upper-cased name, every
  // ordinary file whose name begins with the text before "*.*" (letters
  // compared without regard to case). Any other name part, trailing spaces
  // dropped, names one file literally: "*" and "?" are ordinary characters.
  // Returns kSearchMatch with the first match in the block,
  // kSearchPathNotFound for a folder that does not exist,
  // kSearchAccessDenied for one that exists but cannot be listed, or
  // kSearchFileNotFound when nothing matches.
  std::int16_t FindFirst(std::string_view pattern, int mask);

  // Starts a search for the one file named `name` (a catalog name field,
  // trailing spaces not part of it) in the folder of `prefix`; the text of
  // `prefix` after its last separator is the start of the name. `name` is
  // taken literally, even where it ends in "*.*", and one holding "\" or "/"
  // matches nothing, so it never leads outside the folder. Statuses as for
  // FindFirst of prefix + name.
  std::int16_t FindFile(std::string_view prefix, std::string_view name, int mask);

  // The next match of the search under way: kSearchMatch, or
  // kSearchNoMoreFiles once none is left (and at every call after that).
  std::int16_t FindNext();

  // Reads the listing of the folder of `prefix` (its text up to the last
  // separator) now, if it was not read yet, leaving the search block alone.
  // Returns kSearchMatch when it was listed, kSearchPathNotFound when it
  // does not exist, or kSearchAccessDenied when it exists but cannot be
  // listed (no permission, a loop of symbolic links, a file named as a
  // folder), with *error, when given, saying why. Names marked known are
  // marked only in listings already read.
  std::int16_t ReadFolder(std::string_view prefix, FileError* error = nullptr);
  // Marks the file named `name` (a 12-character name field, trailing
  // spaces not part of it) as known in every listing read.
  void MarkKnown(std::string_view name);
  // Whether the current match was marked known.
  bool MatchKnown() const;

  // Copies the match's name (at most 12 characters) into the first
  // positions of `*text`, leaving the rest of it and its length as they
  // were, and returns the count copied. A text shorter than 12 characters
  // is left unchanged and gives -1.
  int MatchName(std::string* text) const;

  // The match's size as the low 16-bit word and the high part, the size
  // divided by 65536 (not cut to 16 bits, so DiskSize is exact at any size).
  void MatchSize(std::int16_t* low, std::int64_t* high) const;

  // The month, day and full year (1980 to 2107) of the match's date word.
  void MatchDate(int* month, int* day, int* year) const;

 private:
  struct Block {
    // Continuation: the listing being walked and the range still to give.
    const FolderListing* listing = nullptr;
    std::size_t current = 0;
    std::size_t next = 0;
    std::size_t end = 0;
    // Facts of the current match, as a DOS find block holds them.
    std::uint8_t attribute = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint64_t size = 0;
    std::string name;
  };

  // The listing of the folder that the text `folder` names, read on first
  // use; one that could not be read holds its error and no file.
  FolderListing* ListingOf(std::string_view folder);
  // kSearchMatch for a listing that was read, else its search status.
  static std::int16_t ListingStatus(const FolderListing& listing);
  // Starts a search over the files [first, last) of `listing`.
  std::int16_t Start(const FolderListing* listing, std::size_t first, std::size_t last);
  std::int16_t Give();

  const FileSystem& files_;
  StopFlag stop_;
  // The last listing a stop cut short, kept only while it is looked at.
  std::unique_ptr<FolderListing> abandoned_;
  Block block_;
  // Folder text as written → listing; listings by resolved path are shared,
  // so two spellings of one folder read it once.
  std::map<std::string, FolderListing*, std::less<>> byText_;
  std::map<std::string, std::unique_ptr<FolderListing>> byPath_;
};

}  // namespace talvern

#endif  // TALVERN_DISK_DIRECTORY_SEARCH_H_
