#include "disk/directory_search.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "disk/file_system.h"

namespace talvern {

namespace {

constexpr std::uint8_t kReadOnlyAttribute = 0x01;
constexpr std::uint8_t kArchiveAttribute = 0x20;

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// The text up to its first NUL, as a DOS service reads a pattern.
std::string_view UpToNul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

std::string_view WithoutTrailingSpaces(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return text.substr(0, end == std::string_view::npos ? 0 : end + 1);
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

bool IsNameByte(unsigned char c) {
  if (c < 0x20 || c == 0x7F) {
    return false;
  }
  static constexpr std::string_view kForbidden = " \"*+,/:;<=>?[\\]|";
  return kForbidden.find(static_cast<char>(c)) == std::string_view::npos;
}

// The DOS date and time words of a modification time, in local time,
// clamped to the years a date word can hold.
std::pair<std::uint16_t, std::uint16_t> DosDateTime(std::time_t when) {
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) {
    local = std::tm{};
    local.tm_year = 80;
    local.tm_mday = 1;
  }
  int year = local.tm_year + 1900;
  if (year < 1980) {
    local = std::tm{};
    year = 1980;
    local.tm_mday = 1;
  } else if (year > 2107) {
    year = 2107;
    local.tm_mon = 11;
    local.tm_mday = 31;
    local.tm_hour = 23;
    local.tm_min = 59;
    local.tm_sec = 58;
  }
  auto date =
      static_cast<std::uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  // A leap second (tm_sec 60) still fits the five bits as 30.
  auto time =
      static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  return {date, time};
}

}  // namespace

double DiskSize(std::int16_t low, std::int64_t high) {
  double lowWord = low < 0 ? low + 65536.0 : static_cast<double>(low);
  return lowWord + static_cast<double>(high) * 65536.0;
}

CalendarDate UnpackDateWord(std::uint16_t word) {
  CalendarDate parts;
  parts.month = (word >> 5) & 15;
  parts.day = word & 31;
  parts.year = 1980 + (word >> 9);
  return parts;
}

bool IsShortName(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > 8) {
    return false;
  }
  if (dot != std::string_view::npos) {
    std::string_view extension = name.substr(dot + 1);
    if (extension.empty() || extension.size() > 3 ||
        extension.find('.') != std::string_view::npos) {
      return false;
    }
  }
  for (char c : name) {
    if (c != '.' && !IsNameByte(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

// One folder's ordinary files, sorted by upper-cased name and unique in it,
// with an index from upper-cased name to position.
struct DirectorySearch::Listing {
  struct File {
    std::string name;  // upper-cased
    std::string original;
    std::uint8_t attribute = kArchiveAttribute;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint64_t size = 0;
  };
  std::vector<File> files;
  std::unordered_map<std::string, std::size_t> index;
};

DirectorySearch::DirectorySearch(const FileSystem& files) : files_(files) {}

DirectorySearch::~DirectorySearch() = default;

const DirectorySearch::Listing* DirectorySearch::ListingOf(const std::string& folder) {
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

  std::unique_ptr<Listing> listing;
  std::error_code error;
  std::filesystem::directory_iterator it(key.empty() ? "." : key, error);
  if (!error) {
    listing = std::make_unique<Listing>();
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
      std::string original = it->path().filename().string();
      if (!IsShortName(original)) {
        continue;
      }
      // stat follows symbolic links; a dangling one fails and is left out.
      struct stat facts {};
      if (::stat(it->path().c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) {
        continue;
      }
      Listing::File file;
      file.name = UpperCase(original);
      file.original = std::move(original);
      if ((facts.st_mode & S_IWUSR) == 0) {
        file.attribute |= kReadOnlyAttribute;
      }
      std::tie(file.date, file.time) = DosDateTime(facts.st_mtim.tv_sec);
      file.size = static_cast<std::uint64_t>(facts.st_size);
      listing->files.push_back(std::move(file));
    }
    // Sorting by upper-cased name, then by the name as the folder holds it,
    // makes the order the same on every file system; of names that
    // upper-case alike only the first is kept.
    std::sort(listing->files.begin(), listing->files.end(),
              [](const Listing::File& a, const Listing::File& b) {
                return std::tie(a.name, a.original) < std::tie(b.name, b.original);
              });
    auto last = std::unique(
        listing->files.begin(), listing->files.end(),
        [](const Listing::File& a, const Listing::File& b) { return a.name == b.name; });
    listing->files.erase(last, listing->files.end());
    listing->index.reserve(listing->files.size());
    for (std::size_t i = 0; i < listing->files.size(); ++i) {
      listing->index.emplace(listing->files[i].name, i);
    }
  }
  // A folder that cannot be read is remembered as such, so it is not tried
  // again for every entry.
  const Listing* result = listing.get();
  byPath_.emplace(key, std::move(listing));
  byText_.emplace(folder, result);
  return result;
}

std::int16_t DirectorySearch::Start(const Listing* listing, std::size_t first, std::size_t last) {
  block_.listing = listing;
  block_.next = first;
  block_.end = last;
  return block_.next < block_.end ? Give() : kSearchFileNotFound;
}

std::int16_t DirectorySearch::Give() {
  if (block_.listing == nullptr || block_.next >= block_.end) {
    block_.listing = nullptr;
    return kSearchNoMoreFiles;
  }
  const Listing::File& file = block_.listing->files[block_.next++];
  block_.attribute = file.attribute;
  block_.time = file.time;
  block_.date = file.date;
  block_.size = file.size;
  block_.name = file.name;
  return kSearchMatch;
}

std::int16_t DirectorySearch::FindFirst(std::string_view pattern, int mask) {
  (void)mask;
  if (pattern.empty()) {
    return kSearchEmptyPattern;
  }
  std::string_view text = UpToNul(pattern);
  size_t folderLength = FolderLength(text);
  const Listing* listing = ListingOf(std::string(text.substr(0, folderLength)));
  if (listing == nullptr) {
    Start(nullptr, 0, 0);
    return kSearchPathNotFound;
  }
  std::string_view namePart = text.substr(folderLength);

  constexpr std::string_view kAllFiles = "*.*";
  if (namePart.size() >= kAllFiles.size() &&
      namePart.substr(namePart.size() - kAllFiles.size()) == kAllFiles) {
    // Names are sorted by their upper-cased form, so those that begin with
    // a given text stand together.
    std::string start = UpperCase(namePart.substr(0, namePart.size() - kAllFiles.size()));
    const auto& files = listing->files;
    auto first = std::lower_bound(
        files.begin(), files.end(), start,
        [](const Listing::File& file, const std::string& value) { return file.name < value; });
    auto last = std::find_if(first, files.end(), [&](const Listing::File& file) {
      return file.name.compare(0, start.size(), start) != 0;
    });
    return Start(listing, static_cast<size_t>(first - files.begin()),
                 static_cast<size_t>(last - files.begin()));
  }

  auto hit = listing->index.find(UpperCase(WithoutTrailingSpaces(namePart)));
  if (hit == listing->index.end()) {
    return Start(listing, 0, 0);
  }
  return Start(listing, hit->second, hit->second + 1);
}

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
  const Listing* listing = ListingOf(std::string(prefix.substr(0, folderLength)));
  if (listing == nullptr) {
    Start(nullptr, 0, 0);
    return kSearchPathNotFound;
  }
  if (std::any_of(name.begin(), name.end(), IsSeparator)) {
    return Start(listing, 0, 0);
  }
  std::string wanted(prefix.substr(folderLength));
  wanted.append(name);
  auto hit = listing->index.find(UpperCase(WithoutTrailingSpaces(wanted)));
  if (hit == listing->index.end()) {
    return Start(listing, 0, 0);
  }
  return Start(listing, hit->second, hit->second + 1);
}

std::int16_t DirectorySearch::FindNext() {
  return Give();
}

int DirectorySearch::MatchName(std::string* text) const {
  if (text->size() < 12) {
    return -1;
  }
  size_t count = std::min<size_t>(block_.name.size(), 12);
  text->replace(0, count, block_.name, 0, count);
  return static_cast<int>(count);
}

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
