// A library for LD_PRELOAD that makes chosen system calls of the program
// fail as a file system or a terminal can make them fail. Other calls go
// through to the C library. TALVERN_SHIM_FAULTS names the faults,
// separated by commas; some take a value after "=":
//   folder-fsync           fsync of a folder fails with EIO, as on a disk
//                          that errs or a network file system that lost
//                          its server;
//   no-tmpfile             open with O_TMPFILE fails with EOPNOTSUPP, as on
//                          vfat, NFSv3 and many FUSE file systems;
//   stdout-writes=N        once N writes to standard output have gone
//                          through, every further one fails with EIO, as
//                          on a terminal that went away;
//   file-facts=NAME:ERRNO  every stat, statx and open of a path whose last
//                          component is NAME fails with the errno ERRNO (a
//                          number), as a file system that cannot answer for
//                          the file fails them;
//   getdents-fault=FOLDER:N:ERRNO
//                          in each listing of a folder whose last
//                          component is FOLDER, the Nth call of getdents64
//                          (the C library's function that reads the next
//                          block of a folder's entries), counted from the
//                          call at the folder's start, fails with the errno
//                          ERRNO (a number), as a disk that errs or a
//                          network or FUSE file system fails it midway,
//                          whichever thread lists it (two such folders
//                          listed at once share one count);
//   writeback=ERRNO        sync_file_range fails with the errno ERRNO (a
//                          number): EIO or ENOSPC as a disk that errs or
//                          is full reports it for pages written, EINVAL
//                          as a file system that cannot start a writeback;
//   no-hard-links          link and linkat fail with EPERM, as on vfat and
//                          other file systems without hard links;
//   kill-at-name-change=N  the process is killed with SIGKILL in place of
//                          its Nth call that makes or changes a name (link,
//                          linkat, rename, renameat, renameat2), as by a
//                          power loss or kill -9 at that moment;
//   fail-name-change=N     from its Nth call that makes or changes a name
//                          on, each fails with EIO, as on a disk that
//                          went bad at that moment;
//   fail-one-name-change=N its Nth call that makes or changes a name fails
//                          with EIO, the others going through, as a
//                          passing fault of a disk or a network;
//   link-at-name-change=N:FROM:TO
//                          before its Nth call that makes or changes a
//                          name, TO is made a second name of FROM (as
//                          ln -f FROM TO), as by another process at that
//                          moment; paths without ":", the first relative
//                          to the working folder;
//   full-disk=N            the Nth write to a regular file (write, pwrite,
//                          not to descriptors 0 to 2) and every one after
//                          it fails with ENOSPC, as on a disk that filled
//                          up at that moment;
//   forbid-changes         each of the calls below that changes a file or
//                          a folder writes "fault shim: forbidden CALL
//                          PATH" to standard error and ends the process
//                          with exit status 86 before it is made: an open
//                          or fopen for writing or creating (open, openat,
//                          creat, fopen, freopen and their 64 forms, so
//                          std::ofstream too), a temporary file made
//                          (mkstemp and its kin), link, rename, remove
//                          (std::filesystem::remove), unlink, rmdir,
//                          mkdir, mkfifo, mknod, symlink, chmod, chown,
//                          truncate, fallocate and a time set, each in
//                          its *at, f* and 64 forms.
// Built without the forms that checked builds give these functions, so its
// own definitions are the ones the program meets. It takes no memory of
// its own: the C library may call it before its allocator is ready.
#undef _FORTIFY_SOURCE
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Whether TALVERN_SHIM_FAULTS names a fault, and the value given to it
// ("" for a fault that takes none).
struct FaultValue {
  bool named = false;
  std::string_view value;
};

FaultValue Fault(std::string_view name) {
  const char* faults = std::getenv("TALVERN_SHIM_FAULTS");
  if (faults == nullptr) {
    return {};
  }
  std::string_view rest(faults);
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    if (item == name) {
      return {true, {}};
    }
    if (item.size() > name.size() && item.substr(0, name.size()) == name &&
        item[name.size()] == '=') {
      return {true, item.substr(name.size() + 1)};
    }
    if (comma == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(comma + 1);
  }
  return {};
}

// The decimal number `text` holds, 0 for none.
long NumberIn(std::string_view text) {
  long number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      break;
    }
    number = number * 10 + (c - '0');
  }
  return number;
}

// Whether a call for `path` is to fail by file-facts; errno is set when it
// is.
bool FactsFail(const char* path) {
  const FaultValue fault = Fault("file-facts");
  const std::size_t colon = fault.value.rfind(':');
  if (path == nullptr || !fault.named || colon == std::string_view::npos) {
    return false;
  }
  const char* slash = std::strrchr(path, '/');
  if (std::string_view(slash == nullptr ? path : slash + 1) != fault.value.substr(0, colon)) {
    return false;
  }
  errno = static_cast<int>(NumberIn(fault.value.substr(colon + 1)));
  return true;
}

// The exit status of a process that made a forbidden call.
constexpr int kForbiddenExit = 86;

// Under forbid-changes: names `call` and `path` on standard error and ends
// the process, before the change is made.
void Forbid(const char* call, const char* path) {
  if (!Fault("forbid-changes").named) {
    return;
  }
  const std::string_view pieces[] = {"fault shim: forbidden ", call, " ",
                                     path == nullptr ? "(no path)" : path, "\n"};
  for (std::string_view piece : pieces) {
    if (::write(STDERR_FILENO, piece.data(), piece.size()) < 0) {
      break;
    }
  }
  ::_exit(kForbiddenExit);
}

// Whether an open with `flags` writes to or makes a file.
bool OpensToChange(int flags) {
  return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

// Whether an open with `flags` of `path` is to fail; errno is set when it
// is.
bool OpenFails(const char* path, int flags) {
  if (OpensToChange(flags)) {
    Forbid("open", path);
  }
  if (FactsFail(path)) {
    return true;
  }
  if ((flags & O_TMPFILE) == O_TMPFILE && Fault("no-tmpfile").named) {
    errno = EOPNOTSUPP;
    return true;
  }
  return false;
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

#define TALVERN_SHIM_PATH_CALL(symbol, Parameters, failed, ...) \
  extern "C" int symbol Parameters {                            \
    if (failed) {                                               \
      return -1;                                                \
    }                                                           \
    using Call = int(*) Parameters;                             \
    static const Call next = Next<Call>(#symbol);               \
    return next(__VA_ARGS__);                                   \
  }

TALVERN_SHIM_PATH_CALL(stat, (const char* path, struct stat* out), FactsFail(path), path, out)
TALVERN_SHIM_PATH_CALL(stat64, (const char* path, struct stat64* out), FactsFail(path), path, out)
TALVERN_SHIM_PATH_CALL(lstat, (const char* path, struct stat* out), FactsFail(path), path, out)
TALVERN_SHIM_PATH_CALL(lstat64, (const char* path, struct stat64* out), FactsFail(path), path, out)
TALVERN_SHIM_PATH_CALL(fstatat, (int folder, const char* path, struct stat* out, int flags),
                       FactsFail(path), folder, path, out, flags)
TALVERN_SHIM_PATH_CALL(fstatat64, (int folder, const char* path, struct stat64* out, int flags),
                       FactsFail(path), folder, path, out, flags)
TALVERN_SHIM_PATH_CALL(statx,
                       (int folder, const char* path, int flags, unsigned int mask,
                        struct statx* out),
                       FactsFail(path), folder, path, flags, mask, out)
TALVERN_SHIM_PATH_CALL(__open_2, (const char* path, int flags), OpenFails(path, flags), path, flags)
TALVERN_SHIM_PATH_CALL(__open64_2, (const char* path, int flags), OpenFails(path, flags), path,
                       flags)
TALVERN_SHIM_PATH_CALL(__openat_2, (int folder, const char* path, int flags),
                       OpenFails(path, flags), folder, path, flags)
TALVERN_SHIM_PATH_CALL(__openat64_2, (int folder, const char* path, int flags),
                       OpenFails(path, flags), folder, path, flags)

// open and openat pass on the mode that follows their flags when they may
// create a file.
#define TALVERN_SHIM_OPEN(symbol, Parameters, Arguments) \
  extern "C" int symbol Parameters {                     \
    unsigned int mode = 0;                               \
    if (TakesMode(flags)) {                              \
      va_list rest;                                      \
      va_start(rest, flags);                             \
      mode = va_arg(rest, unsigned int);                 \
      va_end(rest);                                      \
    }                                                    \
    if (OpenFails(path, flags)) {                        \
      return -1;                                         \
    }                                                    \
    using Call = int(*) Parameters;                      \
    static const Call next = Next<Call>(#symbol);        \
    return next Arguments;                               \
  }

TALVERN_SHIM_OPEN(open, (const char* path, int flags, ...), (path, flags, mode))
TALVERN_SHIM_OPEN(open64, (const char* path, int flags, ...), (path, flags, mode))
TALVERN_SHIM_OPEN(openat, (int folder, const char* path, int flags, ...),
                  (folder, path, flags, mode))
TALVERN_SHIM_OPEN(openat64, (int folder, const char* path, int flags, ...),
                  (folder, path, flags, mode))

extern "C" int fsync(int fd) {
  struct stat facts {};
  if (Fault("folder-fsync").named && ::fstat(fd, &facts) == 0 && S_ISDIR(facts.st_mode)) {
    errno = EIO;
    return -1;
  }
  static const auto next = Next<int (*)(int)>("fsync");
  return next(fd);
}

// Whether the folder open at `fd` has the last component `name`, as
// /proc gives its path.
bool FolderNamed(int fd, std::string_view name) {
  char link[32] = "/proc/self/fd/";
  char* end = link + std::strlen(link);
  char digits[16];
  std::size_t count = 0;
  for (unsigned number = static_cast<unsigned>(fd); count == 0 || number != 0; number /= 10) {
    digits[count++] = static_cast<char>('0' + number % 10);
  }
  while (count > 0) {
    *end++ = digits[--count];
  }
  *end = '\0';
  char path[4096];
  const ssize_t length = ::readlink(link, path, sizeof path);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) {
    return false;
  }
  const std::string_view held(path, static_cast<std::size_t>(length));
  const std::size_t slash = held.rfind('/');
  return held.substr(slash == std::string_view::npos ? 0 : slash + 1) == name;
}

// Under getdents-fault: true (errno set) for the Nth call of a listing of
// its folder. A listing starts where the folder's position is 0.
bool ListingFails(int fd) {
  const FaultValue fault = Fault("getdents-fault");
  const std::size_t last = fault.value.rfind(':');
  if (!fault.named || last == std::string_view::npos || last == 0) {
    return false;
  }
  const std::size_t first = fault.value.rfind(':', last - 1);
  if (first == std::string_view::npos || !FolderNamed(fd, fault.value.substr(0, first))) {
    return false;
  }
  static std::atomic<long> calls{0};
  if (::lseek(fd, 0, SEEK_CUR) == 0) {
    calls = 0;
  }
  if (calls.fetch_add(1) + 1 != NumberIn(fault.value.substr(first + 1))) {
    return false;
  }
  errno = static_cast<int>(NumberIn(fault.value.substr(last + 1)));
  return true;
}

extern "C" ssize_t getdents64(int fd, void* buffer, size_t size) {
  if (ListingFails(fd)) {
    return -1;
  }
  using Call = ssize_t (*)(int, void*, size_t);
  static const Call next = Next<Call>("getdents64");
  return next(fd, buffer, size);
}

extern "C" int sync_file_range(int fd, off64_t offset, off64_t length, unsigned int flags) {
  if (const FaultValue fault = Fault("writeback"); fault.named) {
    errno = static_cast<int>(NumberIn(fault.value));
    return -1;
  }
  using Call = int (*)(int, off64_t, off64_t, unsigned int);
  static const Call next = Next<Call>("sync_file_range");
  return next(fd, offset, length, flags);
}

namespace {

// Under full-disk: whether this write to `fd` is to fail; errno is set
// when it is.
bool DiskFull(int fd) {
  const FaultValue fault = Fault("full-disk");
  struct stat facts {};
  if (!fault.named || fd <= STDERR_FILENO || ::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode)) {
    return false;
  }
  static std::atomic<long> writes{0};
  if (writes.fetch_add(1) + 1 < NumberIn(fault.value)) {
    return false;
  }
  errno = ENOSPC;
  return true;
}

}  // namespace

#define TALVERN_SHIM_PWRITE(symbol, Offset)                                           \
  extern "C" ssize_t symbol(int fd, const void* buffer, size_t size, Offset offset) { \
    if (DiskFull(fd)) {                                                               \
      return -1;                                                                      \
    }                                                                                 \
    using Call = ssize_t (*)(int, const void*, size_t, Offset);                       \
    static const Call next = Next<Call>(#symbol);                                     \
    return next(fd, buffer, size, offset);                                            \
  }

TALVERN_SHIM_PWRITE(pwrite, off_t)
TALVERN_SHIM_PWRITE(pwrite64, off64_t)

extern "C" ssize_t write(int fd, const void* buffer, size_t size) {
  using Call = ssize_t (*)(int, const void*, size_t);
  static const Call next = Next<Call>("write");
  if (DiskFull(fd)) {
    return -1;
  }
  if (fd == STDOUT_FILENO) {
    static std::atomic<long> done{0};
    const FaultValue fault = Fault("stdout-writes");
    if (fault.named && done.fetch_add(1) >= NumberIn(fault.value)) {
      errno = EIO;
      return -1;
    }
  }
  return next(fd, buffer, size);
}

// For link-at-name-change=N:FROM:TO: makes TO a second name of FROM, with
// the C library's own calls, so that neither counts as the program's. The
// paths are copied into buffers of the stack: the shim takes no memory.
void LinkAnother(std::string_view value) {
  const std::size_t first = value.find(':');
  const std::size_t second = first == std::string_view::npos ? first : value.find(':', first + 1);
  char from[PATH_MAX];
  char to[PATH_MAX];
  if (second == std::string_view::npos || second - first - 1 >= sizeof from ||
      value.size() - second - 1 >= sizeof to) {
    return;
  }
  const std::string_view fromText = value.substr(first + 1, second - first - 1);
  const std::string_view toText = value.substr(second + 1);
  fromText.copy(from, fromText.size());
  from[fromText.size()] = '\0';
  toText.copy(to, toText.size());
  to[toText.size()] = '\0';
  using Unlink = int (*)(const char*);
  using Link = int (*)(const char*, const char*);
  static const Unlink unlinkNext = Next<Unlink>("unlink");
  static const Link linkNext = Next<Link>("link");
  unlinkNext(to);
  linkNext(from, to);
}

// Under kill-at-name-change: the Nth call that makes or changes a name
// kills the process instead; under forbid-changes, any does; under
// link-at-name-change the other name is made before it. Under
// fail-name-change, true (errno set) for the Nth such call and every one
// after it; under fail-one-name-change, for the Nth alone.
bool BeforeNameChange(const char* call, const char* path) {
  Forbid(call, path);
  static std::atomic<long> calls{0};
  const long number = calls.fetch_add(1) + 1;
  const FaultValue kill = Fault("kill-at-name-change");
  if (kill.named && number == NumberIn(kill.value)) {
    ::kill(::getpid(), SIGKILL);
  }
  const FaultValue link = Fault("link-at-name-change");
  if (link.named && number == NumberIn(link.value)) {
    LinkAnother(link.value);
  }
  const FaultValue fail = Fault("fail-name-change");
  const FaultValue failOne = Fault("fail-one-name-change");
  if ((fail.named && number >= NumberIn(fail.value)) ||
      (failOne.named && number == NumberIn(failOne.value))) {
    errno = EIO;
    return true;
  }
  return false;
}

// Whether a link is to fail as on a file system without hard links; errno
// is set when it is.
bool LinkFails() {
  if (!Fault("no-hard-links").named) {
    return false;
  }
  errno = EPERM;
  return true;
}

TALVERN_SHIM_PATH_CALL(link, (const char* from, const char* to),
                       BeforeNameChange("link", to) || LinkFails(), from, to)
TALVERN_SHIM_PATH_CALL(linkat,
                       (int fromFolder, const char* from, int toFolder, const char* to, int flags),
                       BeforeNameChange("linkat", to) || LinkFails(), fromFolder, from, toFolder,
                       to, flags)
TALVERN_SHIM_PATH_CALL(rename, (const char* from, const char* to), BeforeNameChange("rename", to),
                       from, to)
TALVERN_SHIM_PATH_CALL(renameat, (int fromFolder, const char* from, int toFolder, const char* to),
                       BeforeNameChange("renameat", to), fromFolder, from, toFolder, to)
TALVERN_SHIM_PATH_CALL(renameat2,
                       (int fromFolder, const char* from, int toFolder, const char* to,
                        unsigned int flags),
                       BeforeNameChange("renameat2", to), fromFolder, from, toFolder, to, flags)

// The other calls that change a file or a folder, made only when not
// forbidden.
#define TALVERN_SHIM_CHANGE(symbol, Parameters, path, ...) \
  TALVERN_SHIM_PATH_CALL(symbol, Parameters, (Forbid(#symbol, path), false), __VA_ARGS__)

TALVERN_SHIM_CHANGE(unlink, (const char* path), path, path)
TALVERN_SHIM_CHANGE(unlinkat, (int folder, const char* path, int flags), path, folder, path, flags)
TALVERN_SHIM_CHANGE(rmdir, (const char* path), path, path)
TALVERN_SHIM_CHANGE(mkdir, (const char* path, mode_t mode), path, path, mode)
TALVERN_SHIM_CHANGE(mkdirat, (int folder, const char* path, mode_t mode), path, folder, path, mode)
TALVERN_SHIM_CHANGE(symlink, (const char* to, const char* path), path, to, path)
TALVERN_SHIM_CHANGE(symlinkat, (const char* to, int folder, const char* path), path, to, folder,
                    path)
TALVERN_SHIM_CHANGE(chmod, (const char* path, mode_t mode), path, path, mode)
TALVERN_SHIM_CHANGE(fchmod, (int fd, mode_t mode), "(a descriptor)", fd, mode)
TALVERN_SHIM_CHANGE(fchmodat, (int folder, const char* path, mode_t mode, int flags), path, folder,
                    path, mode, flags)
TALVERN_SHIM_CHANGE(truncate, (const char* path, off_t size), path, path, size)
TALVERN_SHIM_CHANGE(ftruncate, (int fd, off_t size), "(a descriptor)", fd, size)
TALVERN_SHIM_CHANGE(utimensat,
                    (int folder, const char* path, const struct timespec times[2], int flags), path,
                    folder, path, times, flags)
TALVERN_SHIM_CHANGE(futimens, (int fd, const struct timespec times[2]), "(a descriptor)", fd, times)

namespace {

// Whether an fopen with `mode` writes to or makes a file.
bool FopensToChange(const char* mode) {
  return mode != nullptr && std::strpbrk(mode, "wa+") != nullptr;
}
}  // namespace

#define TALVERN_SHIM_FOPEN(symbol, Parameters, path, mode, ...) \
  extern "C" FILE* symbol Parameters {                          \
    if (FopensToChange(mode)) {                                 \
      Forbid(#symbol, path);                                    \
    }                                                           \
    using Call = FILE*(*)Parameters;                            \
    static const Call next = Next<Call>(#symbol);               \
    return next(__VA_ARGS__);                                   \
  }

TALVERN_SHIM_FOPEN(fopen, (const char* path, const char* mode), path, mode, path, mode)
TALVERN_SHIM_FOPEN(fopen64, (const char* path, const char* mode), path, mode, path, mode)
TALVERN_SHIM_FOPEN(freopen, (const char* path, const char* mode, FILE* stream), path, mode, path,
                   mode, stream)
TALVERN_SHIM_FOPEN(freopen64, (const char* path, const char* mode, FILE* stream), path, mode, path,
                   mode, stream)

TALVERN_SHIM_CHANGE(remove, (const char* path), path, path)
TALVERN_SHIM_CHANGE(creat, (const char* path, mode_t mode), path, path, mode)
TALVERN_SHIM_CHANGE(creat64, (const char* path, mode_t mode), path, path, mode)
TALVERN_SHIM_CHANGE(mkstemp, (char* pattern), pattern, pattern)
TALVERN_SHIM_CHANGE(mkstemp64, (char* pattern), pattern, pattern)
TALVERN_SHIM_CHANGE(mkostemp, (char* pattern, int flags), pattern, pattern, flags)
TALVERN_SHIM_CHANGE(mkostemp64, (char* pattern, int flags), pattern, pattern, flags)
TALVERN_SHIM_CHANGE(mkstemps, (char* pattern, int suffix), pattern, pattern, suffix)
TALVERN_SHIM_CHANGE(mkostemps, (char* pattern, int suffix, int flags), pattern, pattern, suffix,
                    flags)
TALVERN_SHIM_CHANGE(mkfifo, (const char* path, mode_t mode), path, path, mode)
TALVERN_SHIM_CHANGE(mkfifoat, (int folder, const char* path, mode_t mode), path, folder, path, mode)
TALVERN_SHIM_CHANGE(mknod, (const char* path, mode_t mode, dev_t device), path, path, mode, device)
TALVERN_SHIM_CHANGE(mknodat, (int folder, const char* path, mode_t mode, dev_t device), path,
                    folder, path, mode, device)
TALVERN_SHIM_CHANGE(lchmod, (const char* path, mode_t mode), path, path, mode)
TALVERN_SHIM_CHANGE(chown, (const char* path, uid_t owner, gid_t group), path, path, owner, group)
TALVERN_SHIM_CHANGE(lchown, (const char* path, uid_t owner, gid_t group), path, path, owner, group)
TALVERN_SHIM_CHANGE(fchown, (int fd, uid_t owner, gid_t group), "(a descriptor)", fd, owner, group)
TALVERN_SHIM_CHANGE(fchownat, (int folder, const char* path, uid_t owner, gid_t group, int flags),
                    path, folder, path, owner, group, flags)
TALVERN_SHIM_CHANGE(truncate64, (const char* path, off64_t size), path, path, size)
TALVERN_SHIM_CHANGE(ftruncate64, (int fd, off64_t size), "(a descriptor)", fd, size)
TALVERN_SHIM_CHANGE(fallocate, (int fd, int mode, off_t offset, off_t length), "(a descriptor)", fd,
                    mode, offset, length)
TALVERN_SHIM_CHANGE(fallocate64, (int fd, int mode, off64_t offset, off64_t length),
                    "(a descriptor)", fd, mode, offset, length)
TALVERN_SHIM_CHANGE(posix_fallocate, (int fd, off_t offset, off_t length), "(a descriptor)", fd,
                    offset, length)
TALVERN_SHIM_CHANGE(posix_fallocate64, (int fd, off64_t offset, off64_t length), "(a descriptor)",
                    fd, offset, length)
TALVERN_SHIM_CHANGE(utime, (const char* path, const struct utimbuf* times), path, path, times)
TALVERN_SHIM_CHANGE(utimes, (const char* path, const struct timeval times[2]), path, path, times)
TALVERN_SHIM_CHANGE(lutimes, (const char* path, const struct timeval times[2]), path, path, times)
TALVERN_SHIM_CHANGE(futimes, (int fd, const struct timeval times[2]), "(a descriptor)", fd, times)
TALVERN_SHIM_CHANGE(futimesat, (int folder, const char* path, const struct timeval times[2]), path,
                    folder, path, times)
