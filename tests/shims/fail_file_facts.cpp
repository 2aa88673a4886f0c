// A library to preload (LD_PRELOAD) that makes one file's facts unreadable:
// every stat, statx and open of a path whose last component is
// FAIL_FACTS_NAME fails with the errno FAIL_FACTS_ERRNO (a number), as a
// file system that cannot answer for the file fails them. Other calls go
// through to the C library.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

// Whether the call for `path` is to fail; errno is set when it is.
bool Fails(const char* path) {
  const char* name = std::getenv("FAIL_FACTS_NAME");
  const char* code = std::getenv("FAIL_FACTS_ERRNO");
  if (path == nullptr || name == nullptr || code == nullptr) {
    return false;
  }
  const char* slash = std::strrchr(path, '/');
  if (std::strcmp(slash == nullptr ? path : slash + 1, name) != 0) {
    return false;
  }
  errno = std::atoi(code);
  return true;
}

// The C library's function of that name.
template <typename Function>
Function Next(const char* symbol) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, symbol));
}

// Whether open and openat take a mode after their flags.
bool TakesMode(int flags) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

}  // namespace

// The buffers are passed on untouched, so their types do not matter here.
#define TALVERN_FAIL_PATH_CALL(symbol, Parameters, pathArgument, ...) \
  extern "C" int symbol Parameters {                                  \
    if (Fails(pathArgument)) {                                        \
      return -1;                                                      \
    }                                                                 \
    using Call = int(*) Parameters;                                   \
    static const Call next = Next<Call>(#symbol);                     \
    return next(__VA_ARGS__);                                         \
  }

TALVERN_FAIL_PATH_CALL(stat, (const char* path, void* out), path, path, out)
TALVERN_FAIL_PATH_CALL(stat64, (const char* path, void* out), path, path, out)
TALVERN_FAIL_PATH_CALL(lstat, (const char* path, void* out), path, path, out)
TALVERN_FAIL_PATH_CALL(lstat64, (const char* path, void* out), path, path, out)
TALVERN_FAIL_PATH_CALL(fstatat, (int folder, const char* path, void* out, int flags), path, folder,
                       path, out, flags)
TALVERN_FAIL_PATH_CALL(fstatat64, (int folder, const char* path, void* out, int flags), path,
                       folder, path, out, flags)
TALVERN_FAIL_PATH_CALL(statx,
                       (int folder, const char* path, int flags, unsigned int mask, void* out),
                       path, folder, path, flags, mask, out)
TALVERN_FAIL_PATH_CALL(__open_2, (const char* path, int flags), path, path, flags)
TALVERN_FAIL_PATH_CALL(__open64_2, (const char* path, int flags), path, path, flags)
TALVERN_FAIL_PATH_CALL(__openat_2, (int folder, const char* path, int flags), path, folder, path,
                       flags)
TALVERN_FAIL_PATH_CALL(__openat64_2, (int folder, const char* path, int flags), path, folder, path,
                       flags)

// open and openat pass on the mode that follows their flags when they may
// create a file.
#define TALVERN_FAIL_OPEN(symbol, Parameters, Arguments) \
  extern "C" int symbol Parameters {                     \
    unsigned int mode = 0;                               \
    if (TakesMode(flags)) {                              \
      va_list rest;                                      \
      va_start(rest, flags);                             \
      mode = va_arg(rest, unsigned int);                 \
      va_end(rest);                                      \
    }                                                    \
    if (Fails(path)) {                                   \
      return -1;                                         \
    }                                                    \
    using Call = int(*) Parameters;                      \
    static const Call next = Next<Call>(#symbol);        \
    return next Arguments;                               \
  }

TALVERN_FAIL_OPEN(open, (const char* path, int flags, ...), (path, flags, mode))
TALVERN_FAIL_OPEN(open64, (const char* path, int flags, ...), (path, flags, mode))
TALVERN_FAIL_OPEN(openat, (int folder, const char* path, int flags, ...),
                  (folder, path, flags, mode))
TALVERN_FAIL_OPEN(openat64, (int folder, const char* path, int flags, ...),
                  (folder, path, flags, mode))
