// Maps the DOS-style names of the definition file onto the host file system.
#ifndef TALVERN_DISK_FILE_SYSTEM_H_
#define TALVERN_DISK_FILE_SYSTEM_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace talvern {

// Upper-cases the letters a to z only; every other byte stays.
std::string UpperCase(std::string_view text);
void UpperCaseInPlace(std::string* text);

// Whether two names are equal when the letters a to z are compared
// without regard to case.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

class FileSystem {
 public:
  // Relative names resolve against `base` (the run's working folder).
  explicit FileSystem(std::filesystem::path base);

  // Turns a name as the definition file writes it into a host path. Both
  // "\" and "/" separate components. A component that does not exist as
  // written is replaced by the first entry of its folder, in byte order,
  // whose name matches it case-insensitively; when none matches, it and the
  // components after it are kept as written. A trailing separator is kept.
  std::filesystem::path Resolve(std::string_view name) const;

  const std::filesystem::path& base() const { return base_; }

 private:
  std::filesystem::path base_;
};

}  // namespace talvern

#endif  // TALVERN_DISK_FILE_SYSTEM_H_
