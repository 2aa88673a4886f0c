#include "dbase/database_path.h"

#include <filesystem>

#include "disk/file_system.h"

namespace talvern {

std::string DatabasePath(const FileSystem& files, std::string_view name) {
  const size_t cut = name.find_last_of("/\\");
  const std::string_view folder = cut == std::string_view::npos ? "" : name.substr(0, cut + 1);
  const std::string_view last = cut == std::string_view::npos ? name : name.substr(cut + 1);
  std::string fileName;
  for (char c : last) {
    if (c == '\0') {
      return "";
    }
    if (c != ' ') {
      fileName += c;
    }
  }
  fileName = UpperCase(fileName);
  if (fileName.empty() || fileName == "." || fileName == "..") {
    return "";
  }
  if (fileName.find('.') == std::string::npos) {
    fileName += ".DBF";
  }
  if (folder.find('\0') != std::string_view::npos) {
    return "";
  }
  const std::filesystem::path directory = folder.empty() ? files.base() : files.Resolve(folder);
  return (directory / fileName).string();
}

}  // namespace talvern
