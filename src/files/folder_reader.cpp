#include "files/folder_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace talvern {

namespace {

// Where a record's fields lie: the kernel's records have the layout of the
// C library's dirent64, the name running up to its zero byte.
constexpr std::size_t kInodeAt = offsetof(struct dirent64, d_ino);
constexpr std::size_t kLengthAt = offsetof(struct dirent64, d_reclen);
constexpr std::size_t kTypeAt = offsetof(struct dirent64, d_type);
constexpr std::size_t kNameAt = offsetof(struct dirent64, d_name);

}  // namespace

FolderReader::~FolderReader() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

int FolderReader::Open(const char* path) {
  if (fd_ >= 0) {
    ::close(fd_);
  }
  filled_ = 0;
  offset_ = 0;
  error_ = 0;
  fd_ = ::open(*path == '\0' ? "." : path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = errno;
    return error_;
  }
  if (!buffer_) {
    buffer_ = std::make_unique_for_overwrite<std::uint64_t[]>(kBufferBytes / sizeof(std::uint64_t));
  }
  return 0;
}

int FolderReader::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool FolderReader::Refill() {
  filled_ = 0;
  offset_ = 0;
  if (fd_ < 0 || error_ != 0) {
    return false;
  }
  const ssize_t read = ::getdents64(fd_, buffer_.get(), kBufferBytes);
  if (read < 0) {
    error_ = errno;
    return false;
  }
  filled_ = static_cast<std::size_t>(read);
  return read > 0;
}

bool FolderReader::Take(Entry* entry) {
  while (true) {
    const char* record = reinterpret_cast<const char*>(buffer_.get()) + offset_;
    unsigned short length = 0;
    std::memcpy(&length, record + kLengthAt, sizeof length);
    if (length <= kNameAt || length > filled_ - offset_) {
      // Records that do not fit together are no listing to go on with.
      error_ = EIO;
      filled_ = 0;
      offset_ = 0;
      return false;
    }
    offset_ += length;
    std::uint64_t inode = 0;
    std::memcpy(&inode, record + kInodeAt, sizeof inode);
    if (inode != 0) {
      entry->type = static_cast<unsigned char>(record[kTypeAt]);
      entry->name = std::string_view(record + kNameAt, strnlen(record + kNameAt, length - kNameAt));
      return true;
    }
    // A record of no file (an entry deleted, on some file systems).
    if (offset_ == filled_ && !Refill()) {
      return false;
    }
  }
}

}  // namespace talvern
