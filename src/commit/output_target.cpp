#include "commit/output_target.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "files/file_error.h"
#include "files/same_file.h"

namespace talvern {

namespace fs = std::filesystem;

namespace {

// As many symbolic links as the system follows on one path.
constexpr int kMostLinks = 40;

// Puts into *end the name that the symbolic links at `path` lead to, each
// followed as the system follows it: the first name that is no link, or is
// not there. Links in the folders on the way are left for the system to
// follow. Returns 0, or the errno of the step that failed.
int FollowLinks(fs::path path, fs::path* end) {
  for (int step = 0; step <= kMostLinks; ++step) {
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0 && errno != ENOENT) {
      return errno;
    }
    if (!S_ISLNK(facts.st_mode)) {
      *end = std::move(path);
      return 0;
    }
    std::error_code error;
    fs::path target = fs::read_symlink(path, error);
    if (error) {
      return error.value();
    }
    path = target.is_absolute() ? std::move(target) : path.parent_path() / target;
  }
  return ELOOP;
}

}  // namespace

void EndReadersWait(const fs::path& path) {
  const int found = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (found < 0) {
    return;
  }
  struct stat facts {};
  if (::fstat(found, &facts) == 0 && S_ISFIFO(facts.st_mode)) {
    // Opened again through the descriptor, so that what is opened is the
    // pipe looked at, whatever has taken its name since.
    const std::string self = "/proc/self/fd/" + std::to_string(found);
    const int fd = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
    }
  }
  ::close(found);
}

fs::path BackupBeside(const fs::path& file) {
  fs::path end;
  return BackupName((FollowLinks(file, &end) == 0 ? end : file).string());
}

OutputTarget::~OutputTarget() {
  CloseThrough();
}

Status OutputTarget::FindStandardOutput(int fd) {
  CloseThrough();
  shownName_ = "standard output";
  way_ = Way::kNone;
  written_ = 0;
  struct stat facts {};
  if (fd < 0 || ::fstat(fd, &facts) != 0) {
    return Refuse(EBADF);
  }
  // A descriptor open for reading only would fail every write.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
    return Refuse(EBADF);
  }
  way_ = Way::kStandardOutput;
  fd_ = fd;
  found_ = facts;
  return Status();
}

Status OutputTarget::Find(const fs::path& path, std::string shownName, int standardOutput) {
  CloseThrough();
  path_ = path;
  shownName_ = std::move(shownName);
  backup_.clear();
  way_ = Way::kNone;
  written_ = 0;
  struct stat facts {};
  if (::stat(path.c_str(), &facts) != 0) {
    // Nothing there, or a link that leads nowhere: the file is made at the
    // name the links end in.
    if (errno != ENOENT) {
      return Refuse(errno);
    }
    if (int error = FollowLinks(path, &replaced_); error != 0) {
      return Refuse(error);
    }
    way_ = Way::kReplaced;
    return Status();
  }
  struct stat output {};
  if (standardOutput >= 0 && ::fstat(standardOutput, &output) == 0 && SameFile(output, facts)) {
    std::string shown = std::move(shownName_);
    Status found = FindStandardOutput(standardOutput);
    shownName_ = std::move(shown);
    return found;
  }
  if (S_ISDIR(facts.st_mode)) {
    return Refuse(EISDIR);
  }
  if (S_ISBLK(facts.st_mode)) {
    return Refuse("a block device has that name");
  }
  if (S_ISSOCK(facts.st_mode)) {
    return Refuse(
        "a socket has that name, which cannot be opened as a file (give - and pipe standard "
        "output to a program that connects to it)");
  }
  found_ = facts;
  if (S_ISCHR(facts.st_mode) || S_ISFIFO(facts.st_mode)) {
    // One that may not be written is refused now, not after the work.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) {
      return Refuse(EACCES);
    }
    way_ = Way::kWrittenThrough;
    return Status();
  }
  // A regular file: replaced at its own name, which the links lead to.
  if (int error = FollowLinks(path, &replaced_); error != 0) {
    return Refuse(error);
  }
  struct stat end {};
  if (::stat(replaced_.c_str(), &end) != 0 || !SameFile(end, facts)) {
    return Refuse("the file it leads to has no name it can be replaced by");
  }
  way_ = Way::kReplaced;
  return Status();
}

Status OutputTarget::KeepEarlierAs(const fs::path& backup, std::string shownBackup) {
  if (way_ != Way::kReplaced) {
    return Refuse(EBADF);
  }
  backup_ = backup;
  shownBackup_ = std::move(shownBackup);
  Status usable = UseBackup();
  if (!usable.ok()) {
    backup_.clear();
  }
  return usable;
}

Status OutputTarget::UseBackup() {
  if (Status usable = file_.KeepEarlierAs(backup_, shownBackup_); !usable.ok()) {
    return Refuse("the earlier file cannot be kept as " + shownBackup_ + " (" +
                  usable.error().text + ")");
  }
  return Status();
}

bool OutputTarget::Writes(const fs::path& file) const {
  switch (way_) {
    case Way::kNone:
      return false;
    case Way::kReplaced:
      return WouldReplace(path_, file) || WouldReplace(replaced_, file);
    case Way::kStandardOutput:
    case Way::kWrittenThrough:
      break;
  }
  struct stat facts {};
  return ::stat(file.c_str(), &facts) == 0 && SameFile(facts, found_);
}

std::optional<fs::path> OutputTarget::temporaryFolder() const {
  if (way_ != Way::kReplaced) {
    return std::nullopt;
  }
  return replaced_.parent_path();
}

Status OutputTarget::Open() {
  switch (way_) {
    case Way::kNone:
      return Refuse(EBADF);
    case Way::kReplaced:
      if (Status opened = file_.Open(replaced_, shownName_); !opened.ok() || backup_.empty()) {
        return opened;
      }
      // Checked again, as what stands at that name may have changed.
      if (Status kept = UseBackup(); !kept.ok()) {
        file_.Discard();
        return kept;
      }
      return Status();
    case Way::kStandardOutput:
      return Status();
    case Way::kWrittenThrough:
      break;
  }
  CloseThrough();
  // Opened as it is: nothing is made. A named pipe waits here for its
  // reader; the stop handlers do not restart the call, so a stop signal
  // ends the wait (EINTR).
  for (;;) {
    if (stop_.raised()) {
      return Stopped();
    }
    fd_ = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ >= 0) {
      break;
    }
    if (errno != EINTR) {
      return Refuse(errno);
    }
  }
  struct stat facts {};
  if (::fstat(fd_, &facts) != 0 || !SameFile(facts, found_)) {
    CloseThrough();
    return Refuse("it was replaced while it was opened");
  }
  return Status();
}

Status OutputTarget::Write(std::string_view bytes) {
  if (way_ == Way::kReplaced) {
    if (stop_.raised()) {
      file_.Discard();
      return Stopped();
    }
    return file_.Write(bytes);
  }
  if (fd_ < 0) {
    return FailThrough(EBADF);
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (stop_.raised()) {
      return Stopped();
    }
    ssize_t wrote = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (wrote > 0) {
      done += static_cast<std::size_t>(wrote);
      written_ += static_cast<std::size_t>(wrote);
      continue;
    }
    if (wrote == 0) {
      return FailThrough(EIO);
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      return FailThrough(errno);
    }
    // A descriptor that whoever opened it left non-blocking: wait until it
    // takes more (or a signal comes).
    pollfd ready{fd_, POLLOUT, 0};
    if (::poll(&ready, 1, -1) < 0 && errno != EINTR) {
      return FailThrough(errno);
    }
  }
  return Status();
}

Status OutputTarget::Commit(std::vector<std::string>* warnings) {
  switch (way_) {
    case Way::kNone:
      return Refuse(EBADF);
    case Way::kReplaced:
      if (stop_.raised()) {
        file_.Discard();
        return Stopped();
      }
      if (Status committed = file_.Commit(warnings); !committed.ok()) {
        Error failed = committed.error();
        if (std::string backup = file_.BackupNote(); !backup.empty()) {
          failed.text += "; " + backup;
        }
        return failed;
      }
      return Status();
    case Way::kStandardOutput:
      return Status();
    case Way::kWrittenThrough:
      break;
  }
  int fd = fd_;
  fd_ = -1;
  // A device may report an error of its earlier writes at the close; after
  // EINTR the descriptor is closed all the same.
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) {
    return OutputError("Cannot write " + shownName_ + ": " +
                       DescribeFileError(errno, FileOperation::kWrite).text +
                       "; what reached it may be incomplete");
  }
  return Status();
}

Error OutputTarget::Refuse(int errorNumber) const {
  return Refuse(DescribeFileError(errorNumber, FileOperation::kCreate).text);
}

Error OutputTarget::Refuse(const std::string& reason) const {
  return OutputError("Cannot write " + shownName_ + ": " + reason);
}

Error OutputTarget::FailThrough(int errorNumber) const {
  Error error = Refuse(DescribeFileError(errorNumber, FileOperation::kWrite).text);
  if (written_ > 0) {
    error.text += "; only the first " + std::to_string(written_) + " bytes reached it";
  }
  return error;
}

Error OutputTarget::Stopped() const {
  Error stopped = StoppedError(stop_.signal());
  if (way_ == Way::kReplaced || written_ == 0) {
    stopped.text += "; nothing was written";
  } else {
    stopped.text += "; only the first " + std::to_string(written_) + " bytes reached " + shownName_;
  }
  return stopped;
}

void OutputTarget::CloseThrough() {
  if (way_ == Way::kWrittenThrough && fd_ >= 0) {
    ::close(fd_);
  }
  fd_ = -1;
}

}  // namespace talvern
