/*
 * Splits a name at its last slash or backslash, normalizes only the part after it and joins that
 * to the resolved folder; an unusable name gives an empty string, not an error.
 */
#include "dbase/database_path.h"

#include <filesystem>

#include "files/file_system.h"

namespace talvern {

Result<std::string> DatabasePath(const FileSystem& files, std::string_view name) {
  const size_t cut = name.find_last_of("/\\");
  // The separator stays in the folder, so "/x" gives "/" rather than an empty folder, which would
  // mean the base directory.
  const std::string_view folder = cut == std::string_view::npos ? "" : name.substr(0, cut + 1);
  const std::string_view last = cut == std::string_view::npos ? name : name.substr(cut + 1);
  std::string fileName;
  for (char c : last) {
    if (c == '\0') {
      return std::string();
    }
    if (c != ' ') {
      fileName += c;
    }
  }
  fileName = UpperCase(fileName);
  // Checked after spaces are dropped, so ". ." is refused as "..".
  if (fileName.empty() || fileName == "." || fileName == "..") {
    return std::string();
  }
  if (fileName.find('.') == std::string::npos) {
    fileName += ".DBF";
  }
  if (folder.find('\0') != std::string_view::npos) {
    return std::string();
  }
  if (folder.empty()) {
    return (files.base() / fileName).string();
  }
  Result<std::filesystem::path> directory = files.Resolve(folder);
  if (!directory.ok()) {
    return directory.error();
  }
  return (*directory / fileName).string();
}

}  // namespace talvern
