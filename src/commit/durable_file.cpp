#include "commit/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "base/text.h"
#include "commit/temporary_files.h"
#include "files/file_access.h"
#include "files/file_error.h"
#include "files/same_file.h"

namespace talvern {

namespace {

// The mode a newly created file gets: read and write for all, less the
// process's umask.
mode_t NewFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// 0 when a file may be made in `folder` (the working folder when empty),
// or the errno that says why not.
int MayCreateIn(const std::filesystem::path& folder) {
  const char* name = folder.empty() ? "." : folder.c_str();
  return ::faccessat(AT_FDCWD, name, W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// Whether a link that failed with `errorNumber` failed because the file
// system makes no hard links, or none more to this file.
bool NoHardLinks(int errorNumber) {
  return errorNumber == EPERM || errorNumber == EOPNOTSUPP || errorNumber == EXDEV ||
         errorNumber == EMLINK || errorNumber == ENOSYS;
}

// Renames the temporary name `from` to `to`; 0 or the errno of the rename.
// A rename between two names of one file does nothing and succeeds (another
// run may have linked the file to `to` meanwhile): `from` is then removed,
// so no name of the program's form is left to a file that has its place.
int RenameTemporary(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return errno;
  }
  struct stat left {};
  struct stat placed {};
  if (::lstat(from.c_str(), &left) == 0 && ::lstat(to.c_str(), &placed) == 0 &&
      SameFile(left, placed)) {
    ::unlink(from.c_str());
  }
  return 0;
}

}  // namespace

DurableFile::~DurableFile() {
  Discard();
}

Status DurableFile::Open(const std::filesystem::path& target, std::string shownName) {
  if (Status status = CheckTarget(target, std::move(shownName)); !status.ok()) {
    return status;
  }
  if (int error = CreateLockedTemporary(target.parent_path(), &fd_, &temporary_); error != 0) {
    return Fail(error, FileOperation::kCreate);
  }
  return OpenFolder();
}

Status DurableFile::Check(const std::filesystem::path& target, std::string shownName) {
  Status status = CheckTarget(target, std::move(shownName));
  if (status.ok()) {
    if (int error = MayCreateIn(target.parent_path()); error != 0) {
      status = Fail(error, FileOperation::kCreate);
    }
  }
  if (status.ok()) {
    status = OpenFolder();
  }
  CloseFolder();
  return status;
}

Status DurableFile::CheckTarget(const std::filesystem::path& target, std::string shownName) {
  Discard();
  target_ = target;
  shownName_ = std::move(shownName);
  backup_.clear();
  committed_ = false;
  keptEarlier_ = false;
  backupChange_ = BackupChange::kNone;
  olderBackup_ = false;
  folderRefused_ = false;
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
  const bool regular = exists && S_ISREG(facts.st_mode);
  if (exists && !regular && !S_ISLNK(facts.st_mode)) {
    FileError refusal = NotAFile(facts.st_mode);
    return Fail(refusal, "Cannot write " + shownName_ + ": " + refusal.text);
  }
  // A file the user has made read-only stays as it is, as it would when
  // written in place.
  if (regular && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) {
    return Fail(EACCES, FileOperation::kCreate);
  }
  mode_ = regular ? (facts.st_mode & 07777) : NewFileMode();
  return Status();
}

Status DurableFile::OpenFolder() {
  // Flushing a folder takes a descriptor that reads it; a folder that may
  // be written but not read (mode 0311) would fail only after the renames.
  const std::filesystem::path folder = target_.parent_path();
  folderFd_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) {
    folderRefused_ = true;
    FileError refusal = DescribeFileError(errno, FileOperation::kCreate);
    return Fail(refusal,
                "Cannot open the folder of " + shownName_ + " to flush it: " + refusal.text);
  }
  return Status();
}

std::string BackupName(std::string_view file) {
  return std::string(file) + ".bak";
}

Status CheckBackupName(const std::filesystem::path& backup) {
  struct stat facts {};
  if (::lstat(backup.c_str(), &facts) == 0) {
    // A rename would not replace a folder, and must not put a file in the
    // place of a device, named pipe or socket.
    if (!S_ISREG(facts.st_mode) && !S_ISLNK(facts.st_mode)) {
      return OutputError(NotAFile(facts.st_mode).text);
    }
  } else if (errno != ENOENT) {
    return OutputError(DescribeFileError(errno, FileOperation::kCreate).text);
  }
  return Status();
}

Status DurableFile::KeepEarlierAs(const std::filesystem::path& backup, std::string shownBackup) {
  backup_.clear();
  if (Status usable = CheckBackupName(backup); !usable.ok()) {
    return usable;
  }
  backup_ = backup;
  shownBackup_ = std::move(shownBackup);
  return Status();
}

Status DurableFile::Write(std::string_view bytes) {
  if (fd_ < 0) {
    return Fail(EBADF, FileOperation::kWrite);
  }
  std::size_t written = 0;
  int failure = WriteAll(fd_, bytes, -1, &written);
  appended_ += static_cast<off_t>(written);
  if (failure == 0) {
    failure = writeback_.Written(fd_, appended_);
  }
  return failure == 0 ? Status() : Fail(failure, FileOperation::kWrite);
}

int DurableFile::WriteAt(std::string_view bytes, off_t offset, std::size_t* written) {
  *written = 0;
  if (fd_ < 0) {
    return EBADF;
  }
  const int failure = WriteAll(fd_, bytes, offset, written);
  return failure != 0 ? failure : writeback_.Written(fd_, offset + static_cast<off_t>(*written));
}

int DurableFile::Resize(off_t length) {
  if (fd_ < 0) {
    return EBADF;
  }
  return ::ftruncate(fd_, length) == 0 ? 0 : errno;
}

Status DurableFile::Commit(std::vector<std::string>* warnings) {
  return CommitTogether({this}, warnings);
}

Status DurableFile::CommitLeavingFolder() {
  if (committed_) {
    return Status();
  }
  if (fd_ < 0) {
    return Fail(EBADF, FileOperation::kWrite);
  }
  // The target's mode before the flush, so that it is on the disk with the
  // data; the run holds the file's lock throughout, so no clean-up takes it
  // for one left behind whatever its mode.
  if (::fchmod(fd_, mode_) != 0) {
    return Fail(errno, FileOperation::kWrite);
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
  bool renamedAway = false;
  if (!backup_.empty()) {
    if (Status kept = KeepEarlier(&renamedAway); !kept.ok()) {
      return kept;
    }
  }
  if (const int error = RenameTemporary(temporary_, target_); error != 0) {
    // The earlier file goes back to its name, as the target was not
    // replaced; renamed over, an older backup is gone all the same.
    if (renamedAway) {
      if (::rename(backup_.c_str(), target_.c_str()) == 0) {
        keptEarlier_ = false;
        backupChange_ = olderBackup_ ? BackupChange::kGone : BackupChange::kNone;
      } else {
        backupChange_ = BackupChange::kOnlyCopy;
      }
    }
    return Fail(error, FileOperation::kWrite);
  }
  temporary_.clear();
  committed_ = true;
  ::close(lockFd_);
  lockFd_ = -1;
  return Status();
}

Status DurableFile::KeepEarlier(bool* renamedAway) {
  auto fail = [this](int error) {
    FileError failure = DescribeFileError(error, FileOperation::kWrite);
    return Fail(failure, "Cannot keep the earlier " + shownName_ + " as " + shownBackup_ + ": " +
                             failure.text);
  };
  struct stat facts {};
  if (::lstat(target_.c_str(), &facts) != 0) {
    return errno == ENOENT ? Status() : fail(errno);  // nothing to keep
  }
  struct stat kept {};
  olderBackup_ = ::lstat(backup_.c_str(), &kept) == 0;
  if (olderBackup_ && SameFile(kept, facts)) {
    // Kept already, by a run killed before its file took the name: a
    // rename between two names of one file would do nothing.
    olderBackup_ = false;
    keptEarlier_ = true;
    return Status();
  }
  if (S_ISREG(facts.st_mode)) {
    // Linked under a name of the program's own form first, which a
    // clean-up removes should the run be killed before the rename, then
    // renamed over an older backup: the target holds the file throughout.
    int lockFd = -1;
    std::filesystem::path link;
    int error = LinkLockedTemporary(target_, &lockFd, &link);
    if (error == 0) {
      error = RenameTemporary(link, backup_);
      if (error != 0) {
        ::unlink(link.c_str());
      }
      if (lockFd >= 0) {
        ::close(lockFd);
      }
      if (error != 0) {
        return fail(error);
      }
      keptEarlier_ = true;
      backupChange_ = BackupChange::kHoldsEarlier;
      return Status();
    }
    if (!NoHardLinks(error)) {
      return fail(error);
    }
  }
  // Renamed: until the new file takes the target's name, only the backup
  // holds the earlier file.
  if (::rename(target_.c_str(), backup_.c_str()) != 0) {
    return errno == ENOENT ? Status() : fail(errno);
  }
  *renamedAway = true;
  keptEarlier_ = true;
  backupChange_ = BackupChange::kHoldsEarlier;
  return Status();
}

std::string DurableFile::BackupNote() const {
  const std::string older = olderBackup_ ? ", in place of the older backup" : "";
  switch (backupChange_) {
    case BackupChange::kNone:
      break;
    case BackupChange::kHoldsEarlier:
      return "the earlier " + shownName_ + " is also kept as " + shownBackup_ + older;
    case BackupChange::kGone:
      return "the older " + shownBackup_ + " is gone";
    case BackupChange::kOnlyCopy:
      return "the earlier " + shownName_ + " could not be put back: it is " + shownBackup_ + older;
  }
  return "";
}

void DurableFile::CloseFolder() {
  if (folderFd_ >= 0) {
    ::close(folderFd_);
    folderFd_ = -1;
  }
}

Status CommitTogether(const std::vector<DurableFile*>& files, std::vector<std::string>* warnings,
                      CommitOrder order) {
  std::vector<DurableFile*> renamed(files);
  if (order == CommitOrder::kLastFirst) {
    std::reverse(renamed.begin(), renamed.end());
  }
  for (DurableFile* file : renamed) {
    if (Status status = file->CommitLeavingFolder(); !status.ok()) {
      return status;
    }
  }
  // The files of each folder, in order; one flush each.
  struct Folder {
    std::pair<dev_t, ino_t> id;
    int fd;
    std::vector<const std::string*> names;
  };
  std::vector<Folder> folders;
  for (DurableFile* file : files) {
    if (file->folderFd_ < 0) {
      continue;  // committed and flushed by an earlier call
    }
    struct stat facts {};
    std::pair<dev_t, ino_t> id{};
    if (::fstat(file->folderFd_, &facts) == 0) {
      id = {facts.st_dev, facts.st_ino};
    }
    auto same = std::find_if(folders.begin(), folders.end(),
                             [&](const Folder& folder) { return folder.id == id; });
    if (same == folders.end()) {
      folders.push_back(Folder{id, file->folderFd_, {}});
      same = folders.end() - 1;
    }
    same->names.push_back(&file->shownName_);
  }
  for (const Folder& folder : folders) {
    // A file system that cannot sync folders (EINVAL) has nothing more to
    // make durable.
    if (::fsync(folder.fd) == 0 || errno == EINVAL) {
      continue;
    }
    const std::string reason = DescribeFileError(errno, FileOperation::kWrite).text;
    std::vector<std::string> names;
    for (const std::string* name : folder.names) {
      names.push_back(*name);
    }
    const bool one = names.size() == 1;
    warnings->push_back(JoinedList(names) + (one ? " was" : " were") + " replaced, but " +
                        (one ? "its" : "their") + " folder could not be flushed to disk (" +
                        reason + "): a crash may yet undo the replacement");
  }
  for (DurableFile* file : files) {
    file->CloseFolder();
  }
  return Status();
}

Error DurableFile::Fail(int errorNumber, FileOperation operation) {
  FileError failure = DescribeFileError(errorNumber, operation);
  return Fail(failure, failure.diskFull ? "Disk full writing " + shownName_
                                        : "Cannot write " + shownName_ + ": " + failure.text);
}

Error DurableFile::Fail(const FileError& failure, const std::string& text) {
  failure_ = failure;
  Discard();
  return OutputError(text);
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
  CloseFolder();
}

}  // namespace talvern
