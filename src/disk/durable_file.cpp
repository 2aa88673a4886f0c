#include "disk/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "disk/file_access.h"
#include "disk/file_error.h"
#include "disk/temporary_files.h"

namespace talvern {

namespace {

// The mode a newly created file gets: read and write for all, less the
// process's umask.
mode_t NewFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

DurableFile::~DurableFile() {
  Discard();
}

Status DurableFile::Open(const std::filesystem::path& target, std::string shownName) {
  Discard();
  target_ = target;
  shownName_ = std::move(shownName);
  committed_ = false;
  failure_ = FileError{};
  struct stat facts {};
  const bool exists = ::lstat(target.c_str(), &facts) == 0;
  // A name the file system refuses (too long, say) is refused now, with
  // the system's reason, not at the rename after all the work.
  if (!exists && errno != ENOENT) {
    return Fail(errno, FileOperation::kCreate);
  }
  if (exists && S_ISDIR(facts.st_mode)) {
    return Fail(EISDIR, FileOperation::kCreate);
  }
  // A file the user has made read-only stays as it is, as it would when
  // written in place.
  const bool regular = exists && S_ISREG(facts.st_mode);
  if (regular && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) {
    return Fail(EACCES, FileOperation::kCreate);
  }
  const mode_t mode = regular ? (facts.st_mode & 07777) : NewFileMode();
  if (int error = CreateLockedTemporary(target.parent_path(), mode, &fd_, &temporary_);
      error != 0) {
    return Fail(error, FileOperation::kCreate);
  }
  return Status();
}

Status DurableFile::Write(std::string_view bytes) {
  if (fd_ < 0) {
    return Fail(EBADF, FileOperation::kWrite);
  }
  std::size_t written = 0;
  int failure = WriteAll(fd_, bytes, -1, &written);
  return failure == 0 ? Status() : Fail(failure, FileOperation::kWrite);
}

Status DurableFile::Commit() {
  const bool wasCommitted = committed_;
  Status status = CommitLeavingFolder();
  return !status.ok() || wasCommitted ? status : SyncFolder();
}

Status DurableFile::CommitLeavingFolder() {
  if (committed_) {
    return Status();
  }
  if (fd_ < 0) {
    return Fail(EBADF, FileOperation::kWrite);
  }
  if (::fsync(fd_) != 0) {
    return Fail(errno, FileOperation::kWrite);
  }
  // A second descriptor keeps the lock until the temporary name is gone:
  // between the close and the rename the file would otherwise look to
  // another run's clean-up like one whose run did not end.
  lockFd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (lockFd_ < 0) {
    return Fail(errno, FileOperation::kWrite);
  }
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    return Fail(errno, FileOperation::kWrite);
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    return Fail(errno, FileOperation::kWrite);
  }
  temporary_.clear();
  committed_ = true;
  ::close(lockFd_);
  lockFd_ = -1;
  return Status();
}

Status DurableFile::SyncFolder() {
  std::filesystem::path folder = target_.parent_path();
  int folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) {
    return Fail(errno, FileOperation::kWrite);
  }
  // A file system that cannot sync folders (EINVAL) has nothing more to
  // make durable.
  bool synced = ::fsync(folderFd) == 0 || errno == EINVAL;
  int syncError = errno;
  ::close(folderFd);
  return synced ? Status() : Fail(syncError, FileOperation::kWrite);
}

Status CommitTogether(std::initializer_list<DurableFile*> files) {
  for (DurableFile* file : files) {
    if (Status status = file->CommitLeavingFolder(); !status.ok()) {
      return status;
    }
  }
  std::vector<std::pair<dev_t, ino_t>> synced;
  for (DurableFile* file : files) {
    struct stat folder {};
    const std::filesystem::path path = file->target_.parent_path();
    if (::stat(path.empty() ? "." : path.c_str(), &folder) == 0) {
      const std::pair<dev_t, ino_t> id(folder.st_dev, folder.st_ino);
      if (std::find(synced.begin(), synced.end(), id) != synced.end()) {
        continue;
      }
      synced.push_back(id);
    }
    if (Status status = file->SyncFolder(); !status.ok()) {
      return status;
    }
  }
  return Status();
}

Error DurableFile::Fail(int errorNumber, FileOperation operation) {
  failure_ = DescribeFileError(errorNumber, operation);
  Discard();
  return OutputError(failure_.diskFull ? "Disk full writing " + shownName_
                                       : "Cannot write " + shownName_ + ": " + failure_.text);
}

void DurableFile::Discard() {
  // Removed while still locked, so no clean-up can take it for a file
  // left behind.
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (lockFd_ >= 0) {
    ::close(lockFd_);
    lockFd_ = -1;
  }
}

}  // namespace talvern
