#include "disk/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/cp437.h"
#include "base/stop_flag.h"
#include "base/text.h"

namespace talvern {

namespace {

bool IsNameByte(unsigned char c) {
  if (c < 0x20 || c == 0x7F) {
    return false;
  }
  static constexpr std::string_view kForbidden = " \"*+,/:;<=>?[\\]|";
  return kForbidden.find(static_cast<char>(c)) == std::string_view::npos;
}

constexpr std::size_t kKeySize = sizeof(ListedFile{}.name);
using Key = char[kKeySize];

// Orders two 12-byte names as their bytes do, zero bytes first, so a
// shorter name comes before every longer one it begins.
bool KeyLess(const char* a, const char* b) {
  return std::memcmp(a, b, kKeySize) < 0;
}

// The key of `name`: trailing spaces dropped, letters upper-cased, zero
// bytes after it. False when no listed name can be that long.
bool MakeKey(std::string_view name, Key& key) {
  std::size_t end = name.find_last_not_of(' ');
  name = name.substr(0, end == std::string_view::npos ? 0 : end + 1);
  if (name.size() > kKeySize) {
    return false;
  }
  std::memset(key, 0, kKeySize);
  for (std::size_t i = 0; i < name.size(); ++i) {
    key[i] = UpperAscii(name[i]);
  }
  return true;
}

// The day of a modification time in local time, held to the days from
// 1980-01-01 to 2107-12-31: an earlier one gives the first, a later one
// the last.
void SetDay(std::time_t when, ListedFile* file) {
  std::tm local{};
  int year = 1980;
  int month = 1;
  int day = 1;
  if (localtime_r(&when, &local) != nullptr && local.tm_year + 1900 >= 1980) {
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
    if (year > 2107) {
      year = 2107;
      month = 12;
      day = 31;
    }
  }
  file->year = static_cast<std::uint16_t>(year);
  file->month = static_cast<std::uint8_t>(month);
  file->day = static_cast<std::uint8_t>(day);
}

}  // namespace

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

std::string_view ListedFile::Name() const {
  return std::string_view(name, strnlen(name, sizeof name));
}

int FolderListing::Read(const std::string& path, StopFlag stop) {
  files_.clear();
  error_ = 0;
  DIR* folder = ::opendir(path.empty() ? "." : path.c_str());
  if (folder == nullptr) {
    error_ = errno;
    return error_;
  }
  // A first walk counts the entries, so the listing takes its final size
  // at once instead of growing by doubling. A folder of many entries takes
  // a while: a stop asked for meanwhile ends the reading between two.
  std::size_t entries = 0;
  while (!stop.raised() && ::readdir(folder) != nullptr) {
    ++entries;
  }
  ::rewinddir(folder);
  files_.reserve(entries);

  // Names before upper-casing, for those whose upper-cased form differs;
  // only needed to order names that upper-case alike.
  std::vector<std::array<char, kKeySize>> originals;
  // The code page 437 form of the name at hand, when the folder holds it
  // in UTF-8.
  std::string converted;
  const int folderFd = ::dirfd(folder);
  int error = 0;
  while (true) {
    if (stop.raised()) {
      error = EINTR;
      break;
    }
    errno = 0;
    const dirent* entry = ::readdir(folder);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    if (entry->d_type == DT_DIR) {
      continue;
    }
    // The name as the run sees it: the folder's own bytes, unless they are
    // UTF-8 beyond ASCII.
    std::string_view name(entry->d_name);
    bool fromUtf8 = false;
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
      Utf8ToCp437Result form = Utf8ToCp437(name, &converted);
      if (form == Utf8ToCp437Result::kMissingCharacter) {
        continue;  // no DOS name
      }
      if (form == Utf8ToCp437Result::kConverted) {
        name = converted;
        fromUtf8 = true;
      }
    }
    if (!IsShortName(name)) {
      continue;
    }
    // Symbolic links are followed; a dangling one fails and is left out. A
    // folder that may be read but not searched fails so for every file.
    // The file is asked for by the name as the folder holds it.
    struct stat facts {};
    if (::fstatat(folderFd, entry->d_name, &facts, 0) != 0) {
      if (errno == EACCES) {
        error = EACCES;
        break;
      }
      continue;
    }
    if (!S_ISREG(facts.st_mode)) {
      continue;
    }
    ListedFile& file = files_.emplace_back();
    (void)MakeKey(name, file.name);
    if (std::memcmp(file.name, name.data(), name.size()) != 0) {
      std::array<char, kKeySize>& kept = originals.emplace_back();
      kept.fill('\0');
      std::memcpy(kept.data(), name.data(), name.size());
      file.original = static_cast<std::uint32_t>(originals.size());
    }
    file.fromUtf8 = fromUtf8;
    SetDay(facts.st_mtim.tv_sec, &file);
    file.size = static_cast<std::uint64_t>(facts.st_size);
  }
  ::closedir(folder);
  if (error != 0) {
    // Half a listing would make the files it misses look removed.
    files_.clear();
    files_.shrink_to_fit();
    error_ = error;
    return error_;
  }
  // Sorting by upper-cased name, then by the name before upper-casing, then
  // a name in code page 437 bytes before the same name in UTF-8, makes the
  // order the same on every file system; of names that upper-case alike
  // only the first is kept.
  auto originalOf = [&](const ListedFile& file) {
    return file.original == 0 ? file.name : originals[file.original - 1].data();
  };
  std::sort(files_.begin(), files_.end(), [&](const ListedFile& a, const ListedFile& b) {
    int order = std::memcmp(a.name, b.name, kKeySize);
    if (order == 0) {
      order = std::memcmp(originalOf(a), originalOf(b), kKeySize);
    }
    return order != 0 ? order < 0 : a.fromUtf8 < b.fromUtf8;
  });
  auto last =
      std::unique(files_.begin(), files_.end(), [](const ListedFile& a, const ListedFile& b) {
        return std::memcmp(a.name, b.name, kKeySize) == 0;
      });
  files_.erase(last, files_.end());
  files_.shrink_to_fit();
  return 0;
}

std::size_t FolderListing::Find(std::string_view name) const {
  Key key;
  if (!MakeKey(name, key)) {
    return files_.size();
  }
  auto at = std::lower_bound(
      files_.begin(), files_.end(), key,
      [](const ListedFile& file, const Key& wanted) { return KeyLess(file.name, wanted); });
  if (at == files_.end() || std::memcmp(at->name, key, kKeySize) != 0) {
    return files_.size();
  }
  return static_cast<std::size_t>(at - files_.begin());
}

void FolderListing::Range(std::string_view start, std::size_t* first, std::size_t* last) const {
  Key key;
  *first = *last = 0;
  if (start.size() > kKeySize) {
    return;
  }
  std::memset(key, 0, kKeySize);
  for (std::size_t i = 0; i < start.size(); ++i) {
    key[i] = UpperAscii(start[i]);
  }
  auto begin = std::lower_bound(
      files_.begin(), files_.end(), key,
      [](const ListedFile& file, const Key& wanted) { return KeyLess(file.name, wanted); });
  auto end = std::find_if(begin, files_.end(), [&](const ListedFile& file) {
    return std::memcmp(file.name, key, start.size()) != 0;
  });
  *first = static_cast<std::size_t>(begin - files_.begin());
  *last = static_cast<std::size_t>(end - files_.begin());
}

void FolderListing::Mark(std::string_view name) {
  std::size_t at = Find(name);
  if (at < files_.size()) {
    files_[at].marked = true;
  }
}

}  // namespace talvern
