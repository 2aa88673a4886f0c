/*
 * Builds the search list along one of two paths that share one step for dropping duplicates. Given
 * folders are made canonical, checked against the canonical base and rewritten as relative text;
 * with none given, the base is listed and its subfolders are sorted. The first refused folder or
 * failed listing returns an input error in place of the list, so no partial list gets out.
 */
#include "init/search_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "files/folder_reader.h"

namespace talvern {

namespace fs = std::filesystem;

namespace {

// `folder`, which leads to a folder at or below `top` (both canonical), as
// the search list writes it.
std::string AsSearchFolder(const fs::path& folder, const fs::path& top) {
  // The comparison is purely textual, which is why both paths must be canonical. With top /c, the
  // folder /c/CD/DISK1 gives CD/DISK1 and so "CD\DISK1\".
  const fs::path relative = folder.lexically_relative(top);
  if (relative.empty() || relative == ".") {
    return ".\\";
  }
  std::string text;
  for (const fs::path& part : relative) {
    text += part.string() + "\\";
  }
  return text;
}

// Whether the canonical `folder` is `top` or lies below it.
bool AtOrBelow(const fs::path& folder, const fs::path& top) {
  const fs::path relative = folder.lexically_relative(top);
  // Looks at the whole first part: /cd against /c gives ../cd and is refused, while a subfolder
  // named "..x" passes.
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

Result<std::vector<std::string>> ChooseSearchFolders(const fs::path& base,
                                                     const std::vector<std::string>& folders) {
  std::error_code error;
  const fs::path top = fs::canonical(base, error);
  if (error) {
    return InputError("cannot read the folder " + base.string() + ": " + error.message());
  }
  std::vector<std::string> list;
  auto take = [&list](std::string folder) {
    if (std::find(list.begin(), list.end(), folder) == list.end()) {
      list.push_back(std::move(folder));
    }
  };
  for (const std::string& given : folders) {
    const fs::path path = fs::path(given).is_absolute() ? fs::path(given) : top / given;
    const fs::file_status status = fs::status(path, error);
    // Comes before the test of `error`, which may be set for a missing path too.
    if (status.type() == fs::file_type::not_found) {
      return InputError(given + " does not exist");
    }
    if (error) {
      return InputError("cannot look at " + given + ": " + error.message());
    }
    if (status.type() != fs::file_type::directory) {
      return InputError(given + " is not a folder");
    }
    const fs::path real = fs::canonical(path, error);
    if (error) {
      return InputError("cannot look at " + given + ": " + error.message());
    }
    if (!AtOrBelow(real, top)) {
      return InputError(given + " is not below " + top.string());
    }
    take(AsSearchFolder(real, top));
  }
  if (!folders.empty()) {
    return list;
  }
  // Read to its end: a listing broken off, for whatever reason, would
  // leave folders out of the search list.
  std::vector<std::string> names;
  FolderReader listing;
  int failure = listing.Open(top.c_str());
  FolderReader::Entry entry;
  while (failure == 0 && listing.Next(&entry)) {
    if (entry.name.empty() || entry.name.front() == '.') {
      continue;
    }
    std::string name(entry.name);
    // A symbolic link counts as what it leads to.
    struct stat facts {};
    // Some file systems report no type, so DT_UNKNOWN is looked up as a link is. A link that leads
    // nowhere fails the lookup and is left out.
    if (entry.type == DT_DIR ||
        ((entry.type == DT_LNK || entry.type == DT_UNKNOWN) &&
         ::fstatat(listing.fd(), name.c_str(), &facts, 0) == 0 && S_ISDIR(facts.st_mode))) {
      names.push_back(std::move(name));
    }
  }
  if (failure == 0) {
    failure = listing.error();
  }
  if (failure != 0) {
    return InputError("cannot list " + top.string() + ": " + std::strerror(failure));
  }
  // The system lists names in no fixed order; sorting makes the list repeatable.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    take(name + "\\");
  }
  if (list.empty()) {
    list.push_back(".\\");
  }
  return list;
}

}  // namespace talvern
