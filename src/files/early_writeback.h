// Starting the writeback of a file's dirty pages while it is still being
// written, so the final flush has little left to wait for.
#ifndef TALVERN_FILES_EARLY_WRITEBACK_H_
#define TALVERN_FILES_EARLY_WRITEBACK_H_

#include <sys/types.h>

namespace talvern {

// For a file written from its start on: once another piece of it has been
// written, the system is asked to start writing that piece to the disk
// (sync_file_range with SYNC_FILE_RANGE_WRITE), without waiting for it.
// The file's final fsync is still what makes it durable; this only has
// the disk work while the rest is written.
class EarlyWriteback {
 public:
  // Pieces of this many bytes.
  static constexpr off_t kPieceBytes = 8 << 20;

  // The bytes of `fd` before `end` are written. Gives 0, or the errno of a
  // write fault the system reports for them (EIO, ENOSPC, ...). Where the
  // file or its file system cannot start a writeback (EINVAL, ENOSYS,
  // ESPIPE), nothing more is asked and 0 is given: the final flush writes
  // the pages all the same.
  int Written(int fd, off_t end);

 private:
  // Where the next piece starts.
  off_t started_ = 0;
  bool unsupported_ = false;
};

}  // namespace talvern

#endif  // TALVERN_FILES_EARLY_WRITEBACK_H_
