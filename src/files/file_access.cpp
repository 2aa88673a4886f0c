/*
 * Opens regular files for reading and moves bytes through open descriptors. OpenToRead checks the
 * name with stat, opens it and checks the descriptor with fstat; a step that fails fills the
 * FileError, closes what was open and gives -1. WriteAll, ReadAt and ReadToEnd work on a
 * descriptor that stays the caller's to close, repeat a call interrupted by a signal (EINTR), and
 * give back errno values rather than a FileError.
 */
#include "files/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/same_file.h"

namespace talvern {

FileError NotAFile(mode_t mode) {
  // Both numbers give kAccessDenied in the error table, so the code is the same for every kind;
  // the words are replaced below.
  FileError error = DescribeFileError(S_ISDIR(mode) ? EISDIR : EACCES, FileOperation::kOpen);
  error.notAFile = true;
  if (S_ISDIR(mode)) {
    error.text = "a folder has that name";
  } else if (S_ISFIFO(mode)) {
    error.text = "a named pipe has that name";
  } else if (S_ISCHR(mode) || S_ISBLK(mode)) {
    error.text = "a device has that name";
  } else if (S_ISSOCK(mode)) {
    error.text = "a socket has that name";
  } else {
    error.text = "no regular file has that name";
  }
  return error;
}

int OpenToRead(const std::filesystem::path& path, FileError* error) {
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) {
    *error = DescribeFileError(errno, FileOperation::kOpen);
    return -1;
  }
  if (!S_ISREG(before.st_mode)) {
    *error = NotAFile(before.st_mode);
    return -1;
  }
  // Opened without blocking, so a named pipe put in the file's place since
  // the check cannot hold the run in open; the descriptor must then be the
  // very file checked.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    *error = DescribeFileError(errno, FileOperation::kOpen);
    return -1;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    *error = DescribeFileError(errno, FileOperation::kOpen);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(opened.st_mode) || !SameFile(opened, before)) {
    *error = NotAFile(opened.st_mode);
    // A regular file here has another device or inode than the one checked. NotAFile has called it
    // no regular file, so the text is replaced; notAFile stays set.
    if (S_ISREG(opened.st_mode)) {
      error->text = "the file was replaced while it was opened";
    }
    ::close(fd);
    return -1;
  }
  // The flag served only the open; without this step the caller would get a descriptor still in
  // non-blocking mode.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    *error = DescribeFileError(errno, FileOperation::kOpen);
    ::close(fd);
    return -1;
  }
  return fd;
}

int WriteAll(int fd, std::string_view bytes, off_t offset, std::size_t* written) {
  *written = 0;
  while (*written < bytes.size()) {
    const char* from = bytes.data() + *written;
    const std::size_t left = bytes.size() - *written;
    // With `offset` 100 and 30 bytes already written, the next pwrite goes to 130; a plain write
    // moves the file's position by itself.
    ssize_t done = offset < 0 ? ::write(fd, from, left)
                              : ::pwrite(fd, from, left, offset + static_cast<off_t>(*written));
    if (done < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    // Bytes are still left here, so taking 0 as progress could repeat the call without end.
    if (done == 0) {
      return EIO;
    }
    *written += static_cast<std::size_t>(done);
  }
  return 0;
}

int ReadAt(int fd, std::size_t size, off_t offset, std::string* out) {
  // Only growth is filled in: a buffer read into again and again keeps its
  // length, and the read overwrites it.
  out->resize(size);
  std::size_t got = 0;
  while (got < size) {
    ssize_t done = ::pread(fd, out->data() + got, size - got, offset + static_cast<off_t>(got));
    if (done < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    if (done == 0) {
      break;
    }
    got += static_cast<std::size_t>(done);
  }
  // With 4096 bytes asked for and 1000 left in the file, *out ends 1000 long.
  out->resize(got);
  return 0;
}

int ReadToEnd(int fd, std::string* out) {
  char buffer[4096];
  while (true) {
    ssize_t done = ::read(fd, buffer, sizeof buffer);
    if (done < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    if (done == 0) {
      return 0;
    }
    out->append(buffer, static_cast<std::size_t>(done));
  }
}

}  // namespace talvern
