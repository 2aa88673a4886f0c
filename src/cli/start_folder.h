// The folder a command starts in: the one -C names, or the current one,
// checked for TALVERN.DEF before anything is shown or read.
#ifndef TALVERN_CLI_START_FOLDER_H_
#define TALVERN_CLI_START_FOLDER_H_

#include <filesystem>
#include <string>
#include <vector>

namespace talvern {

struct StartFolder {
  std::filesystem::path path;  // the working folder, absolute
  std::string complaint;       // when not empty: why the command cannot start
};

// Changes the working folder to each of `directories` in turn (a relative
// one from the folder before it), then, with `needDefinition`, checks that
// the folder holds an entry matching TALVERN.DEF the way the run resolves
// names. Whether that entry can be read is left to the command, which says
// why it cannot.
StartFolder EnterStartFolder(const std::vector<std::string>& directories,
                             bool needDefinition = true);

}  // namespace talvern

#endif  // TALVERN_CLI_START_FOLDER_H_
