/*
 * Compares files by device and inode where they exist, and by name where that gives no match.
 * WouldReplace tries equivalence first, then the normalized paths, then names equal but for case
 * in one folder.
 */
#include "files/same_file.h"

#include <system_error>

#include "files/file_system.h"

namespace talvern {

namespace fs = std::filesystem;

namespace {

bool SameExistingFile(const fs::path& a, const fs::path& b) {
  std::error_code error;
  return fs::equivalent(a, b, error) && !error;
}

fs::path FolderOf(const fs::path& path) {
  // "a.txt" has an empty parent path, which names no folder on the disk; "." stands for the
  // working folder instead.
  return path.parent_path().empty() ? fs::path(".") : path.parent_path();
}

}  // namespace

bool WouldReplace(const fs::path& target, const fs::path& file) {
  if (SameExistingFile(target, file) || target.lexically_normal() == file.lexically_normal()) {
    return true;
  }
  return EqualsIgnoringCase(target.filename().string(), file.filename().string()) &&
         SameExistingFile(FolderOf(target), FolderOf(file));
}

std::optional<FileIdentity> IdentityOf(const fs::path& path) {
  struct stat facts {};
  if (::stat(path.c_str(), &facts) != 0) {
    return std::nullopt;
  }
  return FileIdentity{facts.st_dev, facts.st_ino};
}

}  // namespace talvern
