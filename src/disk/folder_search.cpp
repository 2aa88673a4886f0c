#include "disk/folder_search.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>

#include "disk/file_error.h"
#include "disk/file_system.h"

namespace talvern {

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// The text up to its first NUL, as a DOS name service reads a name.
std::string_view UpToNul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

// Where the folder part of a pattern ends: just after its last separator.
size_t FolderLength(std::string_view pattern) {
  for (size_t i = pattern.size(); i > 0; --i) {
    if (IsSeparator(pattern[i - 1])) {
      return i;
    }
  }
  return 0;
}

}  // namespace

FolderSearch::FolderSearch(const FileSystem& files, StopFlag stop) : files_(files), stop_(stop) {}

FolderSearch::~FolderSearch() = default;

FolderListing* FolderSearch::ListingOf(std::string_view folder) {
  auto known = byText_.find(folder);
  if (known != byText_.end()) {
    return known->second;
  }

  std::filesystem::path path = files_.Resolve(folder).lexically_normal();
  std::string key = path.string();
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

FolderListing* FolderSearch::FolderOf(std::string_view pattern, std::string_view* rest) {
  size_t folderLength = FolderLength(pattern);
  *rest = pattern.substr(folderLength);
  FolderListing* listing = ListingOf(pattern.substr(0, folderLength));
  return listing->error() == 0 ? listing : nullptr;
}

std::span<const ListedFile> FolderSearch::One(const FolderListing& listing, std::size_t at) {
  return at < listing.size() ? listing.files().subspan(at, 1) : std::span<const ListedFile>();
}

Result<bool> FolderSearch::List(std::string_view prefix) {
  prefix = UpToNul(prefix);
  const FolderListing* listing = ListingOf(prefix.substr(0, FolderLength(prefix)));
  if (listing->error() == 0) {
    return true;
  }
  if (listing->error() == ENOENT) {
    return false;
  }
  return InputError(DescribeFileError(listing->error(), FileOperation::kOpen).text);
}

const ListedFile* FolderSearch::Find(std::string_view prefix, std::string_view name) {
  if (prefix.empty() && name.empty()) {
    return nullptr;
  }
  std::span<const ListedFile> found;
  if (prefix.find('\0') != std::string_view::npos) {
    // The pattern ends inside the prefix; the name is not part of it.
    found = Matches(prefix);
  } else {
    std::string_view start;
    const FolderListing* listing = FolderOf(prefix, &start);
    name = UpToNul(name);
    if (listing != nullptr && std::none_of(name.begin(), name.end(), IsSeparator)) {
      found = One(*listing,
                  start.empty() ? listing->Find(name) : listing->Find(std::string(start) += name));
    }
  }
  return found.empty() ? nullptr : found.data();
}

std::span<const ListedFile> FolderSearch::FilesOf(std::string_view prefix) {
  std::string pattern(prefix);
  pattern += "*.*";
  return Matches(pattern);
}

std::span<const ListedFile> FolderSearch::Matches(std::string_view pattern) {
  std::string_view namePart;
  const FolderListing* listing = FolderOf(UpToNul(pattern), &namePart);
  if (listing == nullptr) {
    return {};
  }
  constexpr std::string_view kAllFiles = "*.*";
  if (namePart.size() >= kAllFiles.size() &&
      namePart.substr(namePart.size() - kAllFiles.size()) == kAllFiles) {
    // Names are sorted by their upper-cased form, so those that begin with
    // a given text stand together.
    std::size_t first = 0;
    std::size_t last = 0;
    listing->Range(namePart.substr(0, namePart.size() - kAllFiles.size()), &first, &last);
    return listing->files().subspan(first, last - first);
  }
  return One(*listing, listing->Find(namePart));
}

void FolderSearch::MarkKnown(std::string_view name) {
  for (auto& [path, listing] : byPath_) {
    listing->Mark(name);
  }
}

}  // namespace talvern
