// The entries of one folder as the file system gives them, read with the C
// library's getdents64 into one buffer that each call refills, each entry
// taken where it lies. readdir takes a failure with ENOENT for the end of
// the folder (as for a folder removed while it is read) and would pass half
// a listing for a whole one; here every failure while the folder is read
// is one, and is kept apart from a failure to open it.
#ifndef TALVERN_FILES_FOLDER_READER_H_
#define TALVERN_FILES_FOLDER_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace talvern {

class FolderReader {
 public:
  struct Entry {
    std::string_view name;  // valid until the next call of Next
    unsigned char type;     // DT_DIR, DT_REG, ..., or DT_UNKNOWN
  };

  FolderReader() = default;
  FolderReader(const FolderReader&) = delete;
  FolderReader& operator=(const FolderReader&) = delete;
  ~FolderReader();

  // Opens folder `path` ("" or "." for the working folder). Returns 0, or
  // the errno of the failure, which leaves nothing to read.
  int Open(const char* path);
  // The open folder, -1 for none; closed with this object unless Release
  // has handed it over.
  int fd() const { return fd_; }
  int Release();

  // Puts the next entry in *entry (records of no file, of inode 0, passed
  // by); false at the end of the folder or on a failure while it is read,
  // which error() then gives (0 at the end).
  bool Next(Entry* entry) {
    if (offset_ == filled_ && !Refill()) {
      return false;
    }
    return Take(entry);
  }
  int error() const { return error_; }

 private:
  // As much as the C library's own listing reads at once.
  static constexpr std::size_t kBufferBytes = 32 * 1024;

  bool Refill();
  bool Take(Entry* entry);

  int fd_ = -1;
  int error_ = 0;
  // The records of the last call, as the kernel lays them out; 8-byte
  // aligned, as they are.
  std::unique_ptr<std::uint64_t[]> buffer_;
  std::size_t filled_ = 0;
  std::size_t offset_ = 0;
};

}  // namespace talvern

#endif  // TALVERN_FILES_FOLDER_READER_H_
