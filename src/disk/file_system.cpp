/*
 * Finds the host path meant by a name whose letters may differ in case from those on disk. Resolve
 * splits the name into components and walks down from the root or the base folder, searching a
 * folder only when a component does not exist as written.
 */
#include "disk/file_system.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "base/text.h"

namespace talvern {

namespace {

// The entry of `folder` matching `component` case-insensitively, first in
// byte order, or empty when there is none (or the folder cannot be read).
std::string FindIgnoringCase(const std::filesystem::path& folder, const std::string& component) {
  std::error_code error;
  // An empty path does not open as a folder, so the current one is named instead.
  std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error);
  if (error) {
    return "";
  }
  std::vector<std::string> matches;
  for (const auto& entry : it) {
    std::string name = entry.path().filename().string();
    if (EqualsIgnoringCase(name, component)) {
      matches.push_back(std::move(name));
    }
  }
  if (matches.empty()) {
    return "";
  }
  // Folder entries come in no set order; taking the smallest makes the choice repeatable. Of Data
  // and DATA, DATA wins.
  return *std::min_element(matches.begin(), matches.end());
}

}  // namespace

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

FileSystem::FileSystem(std::filesystem::path base) : base_(std::move(base)) {}

std::filesystem::path FileSystem::Resolve(std::string_view name) const {
  std::string text(name);
  // Done before the path is built, so that a leading backslash makes the name absolute too.
  std::replace(text.begin(), text.end(), '\\', '/');
  std::filesystem::path written(text);
  std::filesystem::path result = written.is_absolute() ? std::filesystem::path("/") : base_;

  std::vector<std::string> components;
  size_t start = written.is_absolute() ? text.find_first_not_of('/') : 0;
  while (start != std::string::npos && start < text.size()) {
    size_t end = text.find('/', start);
    std::string component =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!component.empty()) {
      components.push_back(component);
    }
    start = end == std::string::npos ? end : end + 1;
  }

  // Goes false at the first component without a match, as nothing below it can be found either.
  bool searching = true;
  for (const std::string& component : components) {
    std::filesystem::path next = result / component;
    std::error_code error;
    // The iterator never yields "." or "..", so these stay as written. symlink_status looks at the
    // link itself, so a dangling link counts as existing.
    if (searching && component != "." && component != ".." &&
        !std::filesystem::exists(std::filesystem::symlink_status(next, error))) {
      std::string match = FindIgnoringCase(result, component);
      if (match.empty()) {
        searching = false;
      } else {
        next = result / match;
      }
    }
    result = std::move(next);
  }
  // The splitting dropped the trailing separator; appending an empty path puts it back.
  if (!text.empty() && text.back() == '/') {
    result /= "";
  }
  return result;
}

}  // namespace talvern
