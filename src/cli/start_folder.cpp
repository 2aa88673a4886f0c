#include "cli/start_folder.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "definition/definition_reader.h"
#include "files/file_system.h"

namespace talvern {

namespace fs = std::filesystem;

StartFolder EnterStartFolder(const std::vector<std::string>& directories, bool needDefinition) {
  StartFolder start;
  // The folder as the user gave it, for the messages: -C a -C b is a/b.
  fs::path given;
  for (const std::string& directory : directories) {
    given /= directory;
    if (chdir(directory.c_str()) != 0) {
      start.complaint = "cannot change to folder " + given.string() + ": " + std::strerror(errno);
      return start;
    }
  }
  std::error_code error;
  start.path = fs::current_path(error);
  if (error) {
    start.complaint = "cannot read the current folder: " + error.message();
    return start;
  }
  if (!needDefinition) {
    return start;
  }
  Result<fs::path> definition = FileSystem(start.path).Resolve(kDefinitionFileName);
  // Only a name that is surely absent counts: any other trouble (a folder
  // that cannot be listed or searched, a dangling link) is the reader's to
  // name.
  if (definition.ok() &&
      fs::symlink_status(*definition, error).type() == fs::file_type::not_found) {
    std::string folder = directories.empty() ? start.path.string() : given.string();
    start.complaint = std::string("no ") + kDefinitionFileName + " in " + folder +
                      " (run talvern in the folder that holds it, or use -C FOLDER)";
  }
  return start;
}

}  // namespace talvern
