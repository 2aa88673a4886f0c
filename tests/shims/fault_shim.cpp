// A library for LD_PRELOAD that makes chosen system calls of the program
// fail as a file system can make them fail. TALVERN_SHIM_FAULTS names the
// faults, separated by commas:
//   folder-fsync  fsync of a folder fails with EIO, as on a disk that
//                 errs or a network file system that lost its server;
//   no-tmpfile    open with O_TMPFILE fails with EOPNOTSUPP, as on vfat,
//                 NFSv3 and many FUSE file systems.
// Built without the forms that checked builds give these functions, so its
// own definitions are the ones the program meets.
#undef _FORTIFY_SOURCE
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

bool Fault(const char* name) {
  const char* faults = std::getenv("TALVERN_SHIM_FAULTS");
  if (faults == nullptr) {
    return false;
  }
  const std::size_t length = std::strlen(name);
  for (const char* at = faults; *at != '\0';) {
    const char* end = std::strchr(at, ',');
    const std::size_t size = end == nullptr ? std::strlen(at) : static_cast<std::size_t>(end - at);
    if (size == length && std::strncmp(at, name, length) == 0) {
      return true;
    }
    if (end == nullptr) {
      break;
    }
    at = end + 1;
  }
  return false;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// The mode argument, present when the flags create a file.
mode_t ModeOf(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
             ? static_cast<mode_t>(va_arg(arguments, int))
             : 0;
}

// Opens as `next`, the call of that name after this library, would,
// unless a fault refuses it first.
int OpenAs(const char* next, const char* path, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE && Fault("no-tmpfile")) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return Next<int (*)(const char*, int, ...)>(next)(path, flags, mode);
}

}  // namespace

extern "C" {

int fsync(int fd) {
  struct stat facts {};
  if (Fault("folder-fsync") && ::fstat(fd, &facts) == 0 && S_ISDIR(facts.st_mode)) {
    errno = EIO;
    return -1;
  }
  return Next<int (*)(int)>("fsync")(fd);
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return OpenAs("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return OpenAs("open64", path, flags, mode);
}

}  // extern "C"
