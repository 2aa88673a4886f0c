#include "init/init_command.h"

#include "base/messages.h"
#include "files/file_system.h"

namespace talvern {

int InitCommand(const std::filesystem::path& here, const InitRequest& request) {
  Result<InitResult> made = InitCollection(FileSystem(here), request);
  if (!made.ok()) {
    return SayAndExit(made.status());
  }
  PrintNotices(made->removed);
  // Both files are in place: a line that cannot be printed says so and
  // changes nothing else.
  const int status = PrintText(made->line + "\n", " (the files were written)");
  PrintWarnings(made->warnings);
  return status;
}

}  // namespace talvern
