// Replaces a file only once its new content is safely on disk.
#ifndef TALVERN_DISK_DURABLE_FILE_H_
#define TALVERN_DISK_DURABLE_FILE_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "disk/file_error.h"

namespace talvern {

// Writes into a temporary file beside the target, whose name begins with
// "." so folder listings pass it by. Commit makes it the target; until
// then the target is untouched, and a file never committed is removed.
class DurableFile {
 public:
  DurableFile() = default;
  ~DurableFile();
  DurableFile(const DurableFile&) = delete;
  DurableFile& operator=(const DurableFile&) = delete;

  // Creates the temporary file for `target`; `shownName` is how messages
  // name the target. False with error() set when it cannot be created.
  [[nodiscard]] bool Open(const std::filesystem::path& target, std::string shownName);
  // Appends bytes. False with error() set on a failed write.
  [[nodiscard]] bool Write(std::string_view bytes);
  // Flushes the data to the disk, renames the temporary file to the target
  // and flushes the folder, so the new name survives a crash as well.
  [[nodiscard]] bool Commit();

  // "Disk full writing NAME" or "Cannot write NAME: reason".
  const std::string& error() const { return error_; }

 private:
  bool Fail(int errorNumber, FileOperation operation);
  void Discard();

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::string shownName_;
  int fd_ = -1;
  std::string error_;
};

}  // namespace talvern

#endif  // TALVERN_DISK_DURABLE_FILE_H_
