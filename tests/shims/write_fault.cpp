// Preloaded into the program by the tests (LD_PRELOAD): once
// TALVERN_GOOD_WRITES writes to standard output have gone through, every
// further one fails with EIO, as on a terminal that went away.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern "C" ssize_t write(int fd, const void* buffer, size_t size) {
  using Write = ssize_t (*)(int, const void*, size_t);
  static const Write next = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
  static const long good = [] {
    const char* value = std::getenv("TALVERN_GOOD_WRITES");
    return value != nullptr ? std::atol(value) : 0L;
  }();
  static long done = 0;
  if (fd == STDOUT_FILENO) {
    if (done >= good) {
      errno = EIO;
      return -1;
    }
    ++done;
  }
  return next(fd, buffer, size);
}
