/*
 * Starts the kernel writing out a growing file's new bytes, a piece at a time, without waiting for
 * them to finish.
 */
#include "files/early_writeback.h"

#include <fcntl.h>

#include <cerrno>

namespace talvern {

int EarlyWriteback::Written(int fd, off_t end) {
  if (unsupported_ || end - started_ < kPieceBytes) {
    return 0;
  }
  const off_t length = end - started_;
  while (::sync_file_range(fd, started_, length, SYNC_FILE_RANGE_WRITE) != 0) {
    if (errno == EINTR) {
      continue;
    }
    if (errno == EINVAL || errno == ENOSYS || errno == ESPIPE) {
      unsupported_ = true;
      return 0;
    }
    return errno;
  }
  // Moves on only after success, so a failed range is offered again.
  started_ = end;
  return 0;
}

}  // namespace talvern
