// A library for LD_PRELOAD under which memory runs out once a run's
// outputs are in place: after a rename onto a name whose last component is
// TALVERN.SUM, the next close of a folder (the commit's last step, done with
// the folder it flushed) makes every later operator new throw
// std::bad_alloc, as under a limit that the run's last drawing crosses.
// Other calls go through to the libraries.
#undef _FORTIFY_SOURCE
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

std::atomic<bool> summaryRenamed{false};
std::atomic<bool> outOfMemory{false};

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool NamesSummary(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return std::strcmp(slash == nullptr ? path : slash + 1, "TALVERN.SUM") == 0;
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  static const auto next = Next<int (*)(const char*, const char*)>("rename");
  const int result = next(from, to);
  if (result == 0 && to != nullptr && NamesSummary(to)) {
    summaryRenamed = true;
  }
  return result;
}

extern "C" int close(int fd) {
  static const auto next = Next<int (*)(int)>("close");
  struct stat facts {};
  if (summaryRenamed && ::fstat(fd, &facts) == 0 && S_ISDIR(facts.st_mode)) {
    outOfMemory = true;
  }
  return next(fd);
}

void* operator new(std::size_t size) {
  static const auto next = Next<void* (*)(std::size_t)>("_Znwm");
  if (outOfMemory) {
    throw std::bad_alloc();
  }
  return next(size);
}
