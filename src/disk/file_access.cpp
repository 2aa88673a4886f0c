/*
 * Wraps the POSIX open, read and write calls so that callers need not handle short transfers or
 * EINTR. The openers return a descriptor the caller must close, or a negative value with the
 * reason in *error; the transfer functions return 0 or an errno value.
 */
#include "disk/file_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace talvern {

int OpenToRead(const std::filesystem::path& path, FileError* error) {
  std::error_code ignored;
  // On Linux a folder can be opened read-only and fails only at the read, so it is refused here.
  if (std::filesystem::is_directory(path, ignored)) {
    *error = DescribeFileError(EISDIR, FileOperation::kOpen);
    error->text = "a folder has that name";
    return -1;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = DescribeFileError(errno, FileOperation::kOpen);
  }
  return fd;
}

int OpenToWrite(const std::filesystem::path& path, bool create, FileError* error) {
  // Creating empties an existing file; otherwise the file must exist and keeps its content.
  const int flags = create ? (O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC) : (O_RDWR | O_CLOEXEC);
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    *error = DescribeFileError(errno, create ? FileOperation::kCreate : FileOperation::kOpen);
  }
  return fd;
}

int WriteAll(int fd, std::string_view bytes, off_t offset, std::size_t* written) {
  *written = 0;
  while (*written < bytes.size()) {
    const char* from = bytes.data() + *written;
    const std::size_t left = bytes.size() - *written;
    ssize_t done = offset < 0 ? ::write(fd, from, left)
                              : ::pwrite(fd, from, left, offset + static_cast<off_t>(*written));
    if (done < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    // Without this, a write that takes nothing would repeat forever.
    if (done == 0) {
      return EIO;
    }
    *written += static_cast<std::size_t>(done);
  }
  return 0;
}

int ReadAt(int fd, std::size_t size, off_t offset, std::string* out) {
  out->assign(size, '\0');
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
  // At the end of the file the text is cut to what was read, so a short result is no error.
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
    // Appends to what `out` already holds; after an error the bytes read so far stay there.
    out->append(buffer, static_cast<std::size_t>(done));
  }
}

}  // namespace talvern
