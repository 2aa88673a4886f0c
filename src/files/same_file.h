// Whether two names or two sets of facts are one file, and whether writing
// one path would replace a given file.
#ifndef TALVERN_FILES_SAME_FILE_H_
#define TALVERN_FILES_SAME_FILE_H_

#include <sys/stat.h>

#include <filesystem>
#include <optional>

namespace talvern {

// A file as the system knows it, whatever its names: its device and inode.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file `path` leads to (symbolic links followed);
// none when it cannot be looked at.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path);

// Whether the facts `a` and `b` (stat, fstat, lstat) are of one file.
inline bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether writing `target` would replace `file`: both name one existing
// file, or the same place where neither exists yet, or the same name
// without regard to case in one folder, since names on the disk are
// matched that way.
bool WouldReplace(const std::filesystem::path& target, const std::filesystem::path& file);

}  // namespace talvern

#endif  // TALVERN_FILES_SAME_FILE_H_
