/*
 * Answers DOS-style find-first and find-next requests from folder listings kept in memory.
 * FindFirst and FindFile turn a pattern or name into a range of indexes in one listing; Start and
 * Give then hand that range out entry by entry through block_, which FindNext advances and the
 * Match methods read. Since block_ holds a single search, the Match methods must be called before
 * the next search or FindNext replaces the match. ListingOf supplies the listings and remembers
 * them for later requests.
 */
#include "disk/directory_search.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/stop_flag.h"
#include "disk/file_system.h"

namespace talvern {

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// The text up to its first NUL, as a DOS service reads a pattern.
std::string_view UpToNul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

// Where the folder part of a pattern ends: just after its last separator.
size_t FolderLength(std::string_view pattern) {
  // The separator stays with the folder: "SUB\*.*" gives 4, so the folder is "SUB\" and the name
  // part "*.*". Without a separator the result is 0 and the folder text is empty.
  for (size_t i = pattern.size(); i > 0; --i) {
    if (IsSeparator(pattern[i - 1])) {
      return i;
    }
  }
  return 0;
}

}  // namespace

double DiskSize(std::int16_t low, std::int64_t high) {
  // The low word arrives signed, so a negative value stands for its upper half: low -25536 and
  // high 0 give 40000.
  double lowWord = low < 0 ? low + 65536.0 : static_cast<double>(low);
  return lowWord + static_cast<double>(high) * 65536.0;
}

// The day is in the low 5 bits, the month in the next 4 and the years since 1980 in the top 7:
// 23151 gives 2025-03-15. Nothing is checked, so a zero word yields month 0 and day 0.
CalendarDate UnpackDateWord(std::uint16_t word) {
  CalendarDate parts;
  parts.month = (word >> 5) & 15;
  parts.day = word & 31;
  parts.year = 1980 + (word >> 9);
  return parts;
}

DirectorySearch::DirectorySearch(const FileSystem& files, StopFlag stop)
    : files_(files), stop_(stop) {}

DirectorySearch::~DirectorySearch() = default;

// Looks first by the folder text as given, then by its normalized path, so different spellings of
// one folder share a listing. byPath_ owns the listings and byText_ only points into them.
FolderListing* DirectorySearch::ListingOf(std::string_view folder) {
  auto known = byText_.find(folder);
  if (known != byText_.end()) {
    return known->second;
  }

  std::filesystem::path path = files_.Resolve(folder).lexically_normal();
  std::string key = path.string();
  // Normalizing keeps a trailing slash, which would give "a/b/" and "a/b" separate listings. The
  // size test leaves the root "/" intact.
  while (key.size() > 1 && key.back() == '/') {
    key.pop_back();
  }
  auto shared = byPath_.find(key);
  if (shared != byPath_.end()) {
    byText_.emplace(folder, shared->second.get());
    return shared->second.get();
  }

  auto listing = std::make_unique<FolderListing>();
  if (listing->Read(key, stop_) != 0 && stop_.raised()) {
    // A listing cut short by a stop is not remembered: the folder was not
    // found unreadable. It reads as one that could not be listed (EINTR).
    abandoned_ = std::move(listing);
    return abandoned_.get();
  }
  // A folder that cannot be read is remembered as such, so it is not tried
  // again for every entry.
  FolderListing* result = listing.get();
  byPath_.emplace(key, std::move(listing));
  byText_.emplace(folder, result);
  return result;
}

std::int16_t DirectorySearch::ListingStatus(const FolderListing& listing) {
  if (listing.error() == 0) {
    return kSearchMatch;
  }
  return listing.error() == ENOENT ? kSearchPathNotFound : kSearchAccessDenied;
}

std::int16_t DirectorySearch::Start(const FolderListing* listing, std::size_t first,
                                    std::size_t last) {
  block_.listing = listing;
  block_.next = first;
  block_.end = last;
  // An empty range reports "not found" here, while running out later reports "no more files" from
  // Give.
  return block_.next < block_.end ? Give() : kSearchFileNotFound;
}

std::int16_t DirectorySearch::Give() {
  if (block_.listing == nullptr || block_.next >= block_.end) {
    // Dropping the listing makes further FindNext calls give the same answer and MatchKnown return
    // false.
    block_.listing = nullptr;
    return kSearchNoMoreFiles;
  }
  block_.current = block_.next++;
  const ListedFile& file = (*block_.listing)[block_.current];
  block_.attribute = file.attribute;
  block_.time = file.time;
  block_.date = file.date;
  block_.size = file.size;
  block_.name = file.Name();
  return kSearchMatch;
}

std::int16_t DirectorySearch::FindFirst(std::string_view pattern, int mask) {
  (void)mask;
  if (pattern.empty()) {
    return kSearchEmptyPattern;
  }
  std::string_view text = UpToNul(pattern);
  size_t folderLength = FolderLength(text);
  const FolderListing* listing = ListingOf(text.substr(0, folderLength));
  if (std::int16_t status = ListingStatus(*listing); status != kSearchMatch) {
    // Ends any earlier search, so a FindNext after this failure cannot continue it, and keeps
    // block_ from pointing at an abandoned listing that a later one replaces.
    Start(nullptr, 0, 0);
    return status;
  }
  std::string_view namePart = text.substr(folderLength);

  // Only a closing "*.*" acts as a wildcard: "AB*.*" selects every name beginning with "AB". Any
  // other name part goes to Find whole.
  constexpr std::string_view kAllFiles = "*.*";
  if (namePart.size() >= kAllFiles.size() &&
      namePart.substr(namePart.size() - kAllFiles.size()) == kAllFiles) {
    // Names are sorted by their upper-cased form, so those that begin with
    // a given text stand together.
    std::size_t first = 0;
    std::size_t last = 0;
    listing->Range(namePart.substr(0, namePart.size() - kAllFiles.size()), &first, &last);
    return Start(listing, first, last);
  }

  std::size_t hit = listing->Find(namePart);
  return hit < listing->size() ? Start(listing, hit, hit + 1) : Start(listing, 0, 0);
}

// Joins prefix and name without building the whole pattern: "SUB\AB" and "C.TXT" look up "ABC.TXT"
// in "SUB\". Unlike in FindFirst, a "*.*" here is not expanded.
std::int16_t DirectorySearch::FindFile(std::string_view prefix, std::string_view name, int mask) {
  if (prefix.empty() && name.empty()) {
    return kSearchEmptyPattern;
  }
  if (prefix.find('\0') != std::string_view::npos) {
    // The pattern ends inside the prefix; the name is not part of it.
    return FindFirst(prefix, mask);
  }
  name = UpToNul(name);
  size_t folderLength = FolderLength(prefix);
  const FolderListing* listing = ListingOf(prefix.substr(0, folderLength));
  if (std::int16_t status = ListingStatus(*listing); status != kSearchMatch) {
    Start(nullptr, 0, 0);
    return status;
  }
  if (std::any_of(name.begin(), name.end(), IsSeparator)) {
    return Start(listing, 0, 0);
  }
  std::string_view start = prefix.substr(folderLength);
  std::size_t hit = start.empty() ? listing->Find(name) : listing->Find(std::string(start) += name);
  return hit < listing->size() ? Start(listing, hit, hit + 1) : Start(listing, 0, 0);
}

std::int16_t DirectorySearch::FindNext() {
  return Give();
}

// Leaves block_ alone, so a search in progress survives. *error is written only on failure.
std::int16_t DirectorySearch::ReadFolder(std::string_view prefix, FileError* error) {
  prefix = UpToNul(prefix);
  const FolderListing* listing = ListingOf(prefix.substr(0, FolderLength(prefix)));
  if (listing->error() != 0 && error != nullptr) {
    *error = DescribeFileError(listing->error(), FileOperation::kOpen);
  }
  return ListingStatus(*listing);
}

// Reaches only the listings remembered so far; a folder listed later gets no mark from this call.
void DirectorySearch::MarkKnown(std::string_view name) {
  for (auto& [path, listing] : byPath_) {
    if (listing != nullptr) {
      listing->Mark(name);
    }
  }
}

bool DirectorySearch::MatchKnown() const {
  return block_.listing != nullptr && (*block_.listing)[block_.current].marked;
}

// Overwrites the start of *text in place and keeps its length, so the caller must use the returned
// count: "README.TXT" returns 10 and leaves the rest as it was.
int DirectorySearch::MatchName(std::string* text) const {
  if (text->size() < 12) {
    return -1;
  }
  size_t count = std::min<size_t>(block_.name.size(), 12);
  text->replace(0, count, block_.name, 0, count);
  return static_cast<int>(count);
}

// Splits the size into the words DiskSize joins again: 70000 gives low 4464 and high 1.
void DirectorySearch::MatchSize(std::int16_t* low, std::int64_t* high) const {
  *low = static_cast<std::int16_t>(static_cast<std::uint16_t>(block_.size & 0xFFFF));
  *high = static_cast<std::int64_t>(block_.size >> 16);
}

void DirectorySearch::MatchDate(int* month, int* day, int* year) const {
  CalendarDate parts = UnpackDateWord(block_.date);
  *month = parts.month;
  *day = parts.day;
  *year = parts.year;
}

}  // namespace talvern
