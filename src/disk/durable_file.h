// Replaces a file only once its new content is safely on disk.
#ifndef TALVERN_DISK_DURABLE_FILE_H_
#define TALVERN_DISK_DURABLE_FILE_H_

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/error.h"
#include "disk/file_error.h"

namespace talvern {

// Writes into a temporary file beside the target, of the program's short
// form (".talvern-1a2b3c", see disk/temporary_files.h), locked for as long
// as this object has it. Commit makes it the target; until then the target
// is untouched, and a file never committed is removed.
class DurableFile {
 public:
  DurableFile() = default;
  ~DurableFile();
  DurableFile(const DurableFile&) = delete;
  DurableFile& operator=(const DurableFile&) = delete;

  // Creates the temporary file for `target`; `shownName` is how messages
  // name the target. A target that is a folder, or a file this process may
  // not write, is refused as writing it in place would be (EISDIR, EACCES);
  // a regular target's permission bits carry over to its replacement.
  // An output error when it cannot be created, or when the system refuses
  // the target's name (ENAMETOOLONG).
  Status Open(const std::filesystem::path& target, std::string shownName);
  // Appends bytes.
  Status Write(std::string_view bytes);
  // Flushes the data to the disk, renames the temporary file to the target
  // (a symbolic link of that name is replaced, not followed) and flushes
  // the folder, so the new name survives a crash as well. On an error
  // committed() tells whether the target was replaced all the same. Once
  // committed, later calls do nothing.
  Status Commit();
  // Commit without the folder's flush, for callers that replace several
  // files and flush each folder once after all the renames.
  Status CommitLeavingFolder();
  // Flushes the folder of the target, so a rename in it survives a crash.
  Status SyncFolder();
  // Removes the temporary file, leaving the target as it was; does
  // nothing once committed.
  void Discard();

  // The temporary file's descriptor while it is open, -1 otherwise, for
  // writers that write at offsets of their own.
  int fd() const { return fd_; }
  bool committed() const { return committed_; }

  // What the system said about the last failure, for callers that word
  // their own message.
  const FileError& failure() const { return failure_; }

 private:
  friend Status CommitTogether(std::initializer_list<DurableFile*> files);

  // "Disk full writing NAME" or "Cannot write NAME: reason"; the
  // temporary file is removed.
  Error Fail(int errorNumber, FileOperation operation);

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::string shownName_;
  int fd_ = -1;
  // Holds the lock during Commit, from the close of fd_ to the rename.
  int lockFd_ = -1;
  bool committed_ = false;
  FileError failure_;
};

// Commits `files` in order, stopping at the first failure, then flushes
// each folder they are in once: files side by side need one flush.
Status CommitTogether(std::initializer_list<DurableFile*> files);

}  // namespace talvern

#endif  // TALVERN_DISK_DURABLE_FILE_H_
