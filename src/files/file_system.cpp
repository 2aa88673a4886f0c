/*
 * Finds host files for names whose case or separators may differ from the disk's.
 * FileSystem::Resolve walks a name component by component from the base folder or the root, and
 * turns to NamesIgnoringCase only when lstat fails on the name as written; that function lists the
 * folder with a FolderReader and compares the names. The ListingEnd it returns tells a missing
 * folder, which Resolve accepts, from one that cannot be listed, which it reports. Shown goes the
 * other way for messages, working on the path's text alone.
 */
#include "files/file_system.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/text.h"
#include "files/folder_reader.h"

namespace talvern {

std::string UpperCase(std::string_view text) {
  std::string result(text);
  UpperCaseInPlace(&result);
  return result;
}

void UpperCaseInPlace(std::string* text) {
  for (char& c : *text) {
    c = UpperAscii(c);
  }
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) {
      return false;
    }
  }
  return true;
}

bool LeadsNowhere(int errorNumber) {
  return errorNumber == ENOENT || errorNumber == ENOTDIR || errorNumber == ELOOP;
}

bool ListingEnd::Missing() const {
  return !whileReading && LeadsNowhere(error);
}

ListingEnd NamesIgnoringCase(const std::filesystem::path& folder, std::string_view name,
                             std::vector<std::string>* names) {
  names->clear();
  FolderReader listing;
  if (int error = listing.Open(folder.c_str()); error != 0) {
    return {error, false};
  }
  FolderReader::Entry entry;
  while (listing.Next(&entry)) {
    if (EqualsIgnoringCase(entry.name, name)) {
      names->emplace_back(entry.name);
    }
  }
  if (listing.error() != 0) {
    // Half a listing may lack the one match.
    names->clear();
    return {listing.error(), true};
  }
  std::sort(names->begin(), names->end());
  return {};
}

FileSystem::FileSystem(std::filesystem::path base) : base_(std::move(base)) {}

std::string FileSystem::Shown(const std::filesystem::path& path) const {
  std::filesystem::path relative = path.lexically_relative(base_);
  // With base /w, the path /w/a/b is shown as a/b, while /x gives ../x and /w gives ".", so both
  // of these are shown in full. An empty result means there is no relative form.
  if (relative.empty() || relative == "." || *relative.begin() == "..") {
    return path.string();
  }
  return relative.string();
}

Result<std::filesystem::path> FileSystem::Resolve(std::string_view name) const {
  std::string text(name);
  std::replace(text.begin(), text.end(), '\\', '/');
  std::filesystem::path written(text);
  std::filesystem::path result = written.is_absolute() ? std::filesystem::path("/") : base_;

  std::vector<std::string> components;
  size_t start = written.is_absolute() ? text.find_first_not_of('/') : 0;
  while (start != std::string::npos && start < text.size()) {
    size_t end = text.find('/', start);
    std::string component =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Doubled separators give empty components, which are dropped: A\b//c gives A, b and c.
    if (!component.empty()) {
      components.push_back(component);
    }
    start = end == std::string::npos ? end : end + 1;
  }

  bool searching = true;
  std::vector<std::string> matches;
  for (const std::string& component : components) {
    std::filesystem::path next = result / component;
    struct stat facts {};
    // lstat does not follow the link itself, so a link whose target is gone still counts as there.
    // "." and ".." are taken as they stand.
    if (searching && component != "." && component != ".." && ::lstat(next.c_str(), &facts) != 0) {
      // Only a listing tells that no other case of the name is there.
      if (ListingEnd listed = NamesIgnoringCase(result, component, &matches);
          listed.error != 0 && !listed.Missing()) {
        return InputError(Shown(result) + ": " + std::strerror(listed.error));
      }
      if (matches.empty()) {
        // The components that follow are then joined as written, with no further lstat or listing.
        searching = false;
      } else {
        next = result / matches.front();
      }
    }
    result = std::move(next);
  }
  // The split above dropped the last separator; joining an empty path puts it back.
  if (!text.empty() && text.back() == '/') {
    result /= "";
  }
  return result;
}

}  // namespace talvern
