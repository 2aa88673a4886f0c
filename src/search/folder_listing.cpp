#include "search/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/cp437.h"
#include "base/stop_flag.h"
#include "base/text.h"
#include "dates/local_days.h"
#include "files/file_system.h"
#include "files/folder_reader.h"

namespace talvern {

namespace {

// What each byte is to the 8.3 form, as counts a name's bytes add up, one
// a byte: of bytes no name may hold, of bytes from 0x80 up (which may be
// part of UTF-8), and of points between the two parts; any other byte
// counts for none. A name of twelve bytes keeps each count in its own byte.
constexpr std::uint32_t kNoNameByte = 1;
constexpr std::uint32_t kHighByte = 1 << 8;
constexpr std::uint32_t kPoint = 1 << 16;
constexpr std::uint32_t kCountMask = 0xFF;

constexpr std::array<std::uint32_t, 256> kByteKinds = [] {
  std::array<std::uint32_t, 256> kinds{};
  for (std::size_t c = 0; c < kinds.size(); ++c) {
    kinds[c] = c < 0x20 || c == 0x7F ? kNoNameByte : c >= 0x80 ? kHighByte : 0;
  }
  for (char c : std::string_view(" \"*+,/:;<=>?[\\]|")) {
    kinds[static_cast<unsigned char>(c)] = kNoNameByte;
  }
  kinds['.'] = kPoint;
  return kinds;
}();

constexpr std::size_t kKeySize = sizeof(ListedFile{}.name);

// Whether the local day of `when` lies outside 1980-2107, which a packed
// day holds; asked only of the days held to either end. No zone is two
// days off UTC, so only a time that near either end asks the C library.
bool DayOutOfRange(std::time_t when) {
  constexpr std::time_t kMargin = 2 * kDaySeconds;
  if (when < kFirstPackedSecond - kMargin || when >= kPastPackedSecond + kMargin) {
    return true;
  }
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) {
    return true;
  }
  return local.tm_year + 1900 < kFirstPackedYear || local.tm_year + 1900 > kLastPackedYear;
}

bool BeyondAscii(std::string_view name) {
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// IsShortName of the `size` bytes at the start of `bytes`, zero bytes after
// them, in the same look telling whether any is from 0x80 up (so the name
// may be UTF-8): all twelve bytes counted at once, then the zero bytes
// after the name taken off.
bool IsShortPadded(const char (&bytes)[16], std::size_t size, bool* beyondAscii) {
  std::uint32_t counts = 0;
  for (std::size_t i = 0; i < kKeySize; ++i) {
    counts += kByteKinds[static_cast<unsigned char>(bytes[i])];
  }
  counts -= static_cast<std::uint32_t>(kKeySize - size) * kNoNameByte;
  *beyondAscii = (counts & (kCountMask * kHighByte)) != 0;
  if ((counts & (kCountMask * kNoNameByte)) != 0 || size == 0) {
    return false;
  }
  const std::uint32_t points = counts / kPoint;
  if (points == 0) {
    return size <= 8;
  }
  // The one point opens an extension of one to three bytes, after a name
  // part of one to eight.
  if (points > 1 || bytes[size - 1] == '.') {
    return false;
  }
  for (std::size_t back = 2; back <= 4 && back <= size; ++back) {
    if (bytes[size - back] == '.') {
      const std::size_t point = size - back;
      return point >= 1 && point <= 8;
    }
  }
  return false;
}

// `name` into `bytes`, zero bytes after it; false, and nothing copied, when
// it is longer than a key.
bool PadName(std::string_view name, char (&bytes)[16]) {
  std::memset(bytes, 0, sizeof bytes);
  if (name.size() > kKeySize) {
    return false;
  }
  std::memcpy(bytes, name.data(), name.size());
  return true;
}

// IsShortName, in the same look at the bytes telling whether any is from
// 0x80 up, however long the name; `bytes` gets the name as PadName gives it.
bool IsShortName(std::string_view name, char (&bytes)[16], bool* beyondAscii) {
  if (!PadName(name, bytes)) {
    *beyondAscii = BeyondAscii(name);
    return false;
  }
  return IsShortPadded(bytes, name.size(), beyondAscii);
}

}  // namespace

bool IsShortName(std::string_view name) {
  bool beyondAscii = false;
  char bytes[16];
  return IsShortName(name, bytes, &beyondAscii);
}

std::string_view ListedFile::Name() const {
  return std::string_view(name, strnlen(name, sizeof name));
}

CalendarDate ListedFile::date() const {
  return UnpackDay(packedDay);
}

ListedFile& FolderListing::Append() {
  if (count_ == blocks_.size() * kBlockFiles) {
    blocks_.push_back(std::make_unique<ListedFile[]>(kBlockFiles));
  }
  ListedFile& file = (*this)[count_++];
  file = ListedFile{};
  return file;
}

FolderListing::~FolderListing() {
  if (folderFd_ >= 0) {
    ::close(folderFd_);
  }
}

void FolderListing::Clear() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  count_ = 0;
  ForgetOriginals();
  utf8Names_.clear();
  utf8Names_.shrink_to_fit();
}

void FolderListing::Refuse(int error, std::string what) {
  Clear();
  error_ = error;
  missing_ = false;
  failureSubject_ = std::move(what);
}

int FolderListing::Read(const std::string& path, StopFlag stop) {
  if (ReadNames(path, stop) == 0) {
    LocalDays days;
    StatFiles(0, size(), stop, &days);
  }
  return Finish();
}

int FolderListing::ReadNames(const std::string& path, StopFlag stop) {
  Clear();
  error_ = 0;
  missing_ = false;
  statError_.store(0);
  statFailed_ = 0;
  failureSubject_.clear();
  if (folderFd_ >= 0) {
    ::close(folderFd_);
    folderFd_ = -1;
  }
  FolderReader folder;
  if (int error = folder.Open(path.c_str()); error != 0) {
    error_ = error;
    missing_ = error == ENOENT;
    return error_;
  }
  // The code page 437 form of the name at hand, when the folder holds it
  // in UTF-8.
  std::string converted;
  int error = 0;
  while (true) {
    // A folder of many entries takes a while: a stop asked for meanwhile
    // ends the reading between two.
    if (stop.raised()) {
      error = EINTR;
      break;
    }
    FolderReader::Entry entry;
    if (!folder.Next(&entry)) {
      error = folder.error();
      break;
    }
    if (entry.type == DT_DIR) {
      continue;
    }
    // The name as the run sees it: the folder's own bytes, unless they are
    // UTF-8 beyond ASCII.
    std::string_view name = entry.name;
    bool fromUtf8 = false;
    bool beyondAscii = false;
    // The name with zero bytes after it, looked at and upper-cased a word
    // at a time: a short name is at most twelve bytes.
    char bytes[16];
    bool isShort = IsShortName(name, bytes, &beyondAscii);
    if (beyondAscii) {
      Utf8ToCp437Result form = Utf8ToCp437(name, &converted);
      if (form == Utf8ToCp437Result::kMissingCharacter) {
        continue;  // no DOS name
      }
      if (form == Utf8ToCp437Result::kConverted) {
        name = converted;
        fromUtf8 = true;
        isShort = IsShortName(name, bytes, &beyondAscii);
      }
    }
    if (!isShort) {
      continue;
    }
    ListedFile& file = Append();
    const bool upper = !UpperTwelveBytes(bytes, file.name);
    file.fromUtf8 = fromUtf8;
    if (!upper || fromUtf8) {
      HeldName& held = held_.emplace_back();
      std::memcpy(held.original.data(), bytes, kKeySize);
      if (fromUtf8) {
        // The file is asked for by the name as the folder holds it.
        utf8Names_.emplace_back(entry.name);
        held.utf8 = static_cast<std::uint32_t>(utf8Names_.size());
      }
      file.next = static_cast<std::uint32_t>(held_.size());
    }
  }
  if (error != 0) {
    // Half a listing would make the files it misses look removed.
    Clear();
    error_ = error;
    return error_;
  }
  folderFd_ = folder.Release();
  return 0;
}

void FolderListing::StatFiles(std::size_t begin, std::size_t end, StopFlag stop, LocalDays* days) {
  if (folderFd_ < 0) {
    return;
  }
  const int folderFd = folderFd_;
  for (std::size_t i = begin; i < end; ++i) {
    if (statError_.load(std::memory_order_relaxed) != 0) {
      return;  // the folder fails whatever the rest gives
    }
    int expected = 0;
    if (stop.raised()) {
      statError_.compare_exchange_strong(expected, EINTR);
      return;
    }
    ListedFile& file = (*this)[i];
    char held[kKeySize + 1] = {};
    const char* asHeld = held;
    if (file.fromUtf8) {
      asHeld = utf8Names_[held_[file.next - 1].utf8 - 1].c_str();
    } else {
      std::memcpy(held, OriginalOf(file), kKeySize);
    }
    // Symbolic links are followed; one that leads nowhere is left out, like
    // a file gone since the folder was read. Any other failure leaves the
    // file unknown, and the folder with it: the file is named, but for a
    // folder that may be read but not searched, which fails so for every
    // file (a link into such a folder fails so for itself alone).
    struct stat facts {};
    if (::fstatat(folderFd, asHeld, &facts, 0) != 0) {
      const int error = errno;
      if (LeadsNowhere(error)) {
        file.name[0] = '\0';  // dropped by Finish
        continue;
      }
      if (statError_.compare_exchange_strong(expected, error) &&
          (error != EACCES || ::faccessat(folderFd, ".", X_OK, AT_EACCESS) == 0)) {
        statFailed_ = i + 1;
      }
      return;
    }
    if (!S_ISREG(facts.st_mode)) {
      file.name[0] = '\0';
      continue;
    }
    file.packedDay = days->PackedDayOf(facts.st_mtim.tv_sec);
    file.size = static_cast<std::uint64_t>(facts.st_size);
    if (file.packedDay == kFirstPackedDay || file.packedDay == kLastPackedDay) {
      file.dayHeld = DayOutOfRange(facts.st_mtim.tv_sec);
    }
    const FileIdentity identity{facts.st_dev, facts.st_ino};
    file.watched = std::find(watched_.begin(), watched_.end(), identity) != watched_.end();
  }
}

int FolderListing::Finish() {
  if (folderFd_ >= 0) {
    ::close(folderFd_);
    folderFd_ = -1;
  }
  if (error_ == 0 && statError_.load() != 0) {
    if (statFailed_ != 0) {
      const ListedFile& file = (*this)[statFailed_ - 1];
      failureSubject_ = std::string(OriginalOf(file), strnlen(OriginalOf(file), kKeySize));
    }
    Clear();
    error_ = statError_.load();
  }
  if (error_ != 0) {
    return error_;
  }
  // The files kept close up, in the order the folder gave them.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count_; ++i) {
    ListedFile& file = (*this)[i];
    if (file.name[0] == '\0') {
      continue;
    }
    if (kept != i) {
      (*this)[kept] = file;
    }
    ++kept;
  }
  count_ = kept;
  blocks_.resize((count_ + kBlockFiles - 1) / kBlockFiles);
  utf8Names_.clear();
  utf8Names_.shrink_to_fit();
  return 0;
}

const char* FolderListing::OriginalOf(const ListedFile& file) const {
  return file.next == 0 ? file.name : held_[file.next - 1].original.data();
}

bool FolderListing::Precedes(const ListedFile& a, const ListedFile& b) const {
  int order = std::memcmp(OriginalOf(a), OriginalOf(b), kKeySize);
  return order != 0 ? order < 0 : a.fromUtf8 < b.fromUtf8;
}

void FolderListing::ForgetOriginals() {
  if (!held_.empty()) {
    for (std::size_t i = 0; i < count_; ++i) {
      (*this)[i].next = 0;
    }
  }
  held_.clear();
  held_.shrink_to_fit();
}

}  // namespace talvern
