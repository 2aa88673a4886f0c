#include "files/modification_time.h"

#include <sys/stat.h>

#include <utility>

namespace talvern {

namespace {

// The modification time of `path` in seconds and nanoseconds; false when
// its facts cannot be read.
bool ModificationTime(const std::filesystem::path& path, std::pair<time_t, long>* time) {
  struct stat facts {};
  if (::stat(path.c_str(), &facts) != 0) {
    return false;
  }
  *time = {facts.st_mtim.tv_sec, facts.st_mtim.tv_nsec};
  return true;
}

}  // namespace

bool ModifiedAfter(const std::filesystem::path& file,
                   std::initializer_list<std::filesystem::path> others) {
  std::pair<time_t, long> modified{};
  if (!ModificationTime(file, &modified)) {
    return false;
  }
  for (const std::filesystem::path& other : others) {
    std::pair<time_t, long> time{};
    if (!ModificationTime(other, &time) || !(time < modified)) {
      return false;
    }
  }
  return true;
}

}  // namespace talvern
