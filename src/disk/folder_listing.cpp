#include "disk/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <tuple>
#include <utility>

namespace talvern {

namespace {

constexpr std::uint8_t kReadOnlyAttribute = 0x01;
constexpr std::uint8_t kArchiveAttribute = 0x20;

bool IsNameByte(unsigned char c) {
  if (c < 0x20 || c == 0x7F) {
    return false;
  }
  static constexpr std::string_view kForbidden = " \"*+,/:;<=>?[\\]|";
  return kForbidden.find(static_cast<char>(c)) == std::string_view::npos;
}

char UpperByte(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Compares two names by their upper-cased forms.
int CompareUpper(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(UpperByte(a[i]));
    auto y = static_cast<unsigned char>(UpperByte(b[i]));
    if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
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

int FolderListing::Read(const std::string& path) {
  files_.clear();
  DIR* folder = ::opendir(path.empty() ? "." : path.c_str());
  if (folder == nullptr) {
    return errno;
  }
  const int folderFd = ::dirfd(folder);
  int error = 0;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(folder);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    std::string_view original(entry->d_name);
    if (entry->d_type == DT_DIR || !IsShortName(original)) {
      continue;
    }
    // Symbolic links are followed; a dangling one fails and is left out.
    struct stat facts {};
    if (::fstatat(folderFd, entry->d_name, &facts, 0) != 0 || !S_ISREG(facts.st_mode)) {
      continue;
    }
    ListedFile& file = files_.emplace_back();
    std::memcpy(file.name, original.data(), original.size());
    file.attribute = kArchiveAttribute;
    if ((facts.st_mode & S_IWUSR) == 0) {
      file.attribute |= kReadOnlyAttribute;
    }
    std::tie(file.date, file.time) = DosDateTime(facts.st_mtim.tv_sec);
    file.size = static_cast<std::uint64_t>(facts.st_size);
  }
  ::closedir(folder);
  if (error != 0) {
    files_.clear();
    return error;
  }
  // Sorting by upper-cased name, then by the name as the folder holds it,
  // makes the order the same on every file system; of names that
  // upper-case alike only the first is kept.
  std::sort(files_.begin(), files_.end(), [](const ListedFile& a, const ListedFile& b) {
    int order = CompareUpper(a.Name(), b.Name());
    return order != 0 ? order < 0 : a.Name() < b.Name();
  });
  auto last =
      std::unique(files_.begin(), files_.end(), [](const ListedFile& a, const ListedFile& b) {
        return CompareUpper(a.Name(), b.Name()) == 0;
      });
  files_.erase(last, files_.end());
  files_.shrink_to_fit();
  for (ListedFile& file : files_) {
    for (char& c : file.name) {
      c = UpperByte(c);
    }
  }
  return 0;
}

std::size_t FolderListing::Find(std::string_view upperName) const {
  auto at = std::lower_bound(
      files_.begin(), files_.end(), upperName,
      [](const ListedFile& file, std::string_view name) { return file.Name() < name; });
  if (at == files_.end() || at->Name() != upperName) {
    return files_.size();
  }
  return static_cast<std::size_t>(at - files_.begin());
}

void FolderListing::Range(std::string_view upperStart, std::size_t* first,
                          std::size_t* last) const {
  auto begin = std::lower_bound(
      files_.begin(), files_.end(), upperStart,
      [](const ListedFile& file, std::string_view start) { return file.Name() < start; });
  auto end = std::find_if(begin, files_.end(), [&](const ListedFile& file) {
    return file.Name().substr(0, upperStart.size()) != upperStart;
  });
  *first = static_cast<std::size_t>(begin - files_.begin());
  *last = static_cast<std::size_t>(end - files_.begin());
}

void FolderListing::Mark(std::string_view upperName) {
  std::size_t at = Find(upperName);
  if (at < files_.size()) {
    files_[at].marked = true;
  }
}

}  // namespace talvern
