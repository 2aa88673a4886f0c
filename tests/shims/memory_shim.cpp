// A library for LD_PRELOAD under which memory runs out once a command's
// output is in place: after a rename onto a name whose last component is
// TALVERN_OUT_OF_MEMORY_AFTER (TALVERN.SUM, a write-back's FILE), the next
// close of a folder (the commit's last step, done with the folder it
// flushed) makes every later operator new throw std::bad_alloc, as under a
// limit that what the command does after its commit crosses. It is a
// library of its own, not a fault of the fault shim's, as it replaces
// operator new: every test that loads that one would lose the sanitizers'
// checks of new and delete. Other calls go through to the libraries.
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
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

std::atomic<bool> outputRenamed{false};
std::atomic<bool> outOfMemory{false};

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool NamesOutput(const char* path) {
  const char* output = std::getenv("TALVERN_OUT_OF_MEMORY_AFTER");
  const char* slash = std::strrchr(path, '/');
  return output != nullptr && std::strcmp(slash == nullptr ? path : slash + 1, output) == 0;
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  static const auto next = Next<int (*)(const char*, const char*)>("rename");
  const int result = next(from, to);
  if (result == 0 && to != nullptr && NamesOutput(to)) {
    outputRenamed = true;
  }
  return result;
}

extern "C" int close(int fd) {
  static const auto next = Next<int (*)(int)>("close");
  struct stat facts {};
  if (outputRenamed && ::fstat(fd, &facts) == 0 && S_ISDIR(facts.st_mode)) {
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
