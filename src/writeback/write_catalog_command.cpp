#include "writeback/write_catalog_command.h"

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <new>
#include <string_view>
#include <vector>

#include "base/exit_code.h"
#include "base/messages.h"
#include "files/file_access.h"
#include "files/file_system.h"
#include "writeback/write_catalog.h"

namespace talvern {

int WriteCatalogCommand(const std::filesystem::path& here, const std::string& file, StopFlag stop) {
  std::vector<std::string> removed;
  std::vector<std::string> warnings;
  Result<WrittenCatalog> written =
      WriteCatalog(FileSystem(here), file, STDOUT_FILENO, stop, &removed, &warnings);
  PrintNotices(removed);
  if (!written.ok()) {
    return SayAndExit(written.status());
  }
  // Beside a catalog on standard output, the line goes to standard error.
  int status = 0;
  if (written->toStandardOutput) {
    std::fprintf(stderr, "%s\n", written->line.c_str());
  } else {
    try {
      status = PrintText(written->line + "\n", " (" + file + " was written)");
    } catch (const std::bad_alloc&) {
      // The catalog is written all the same: the line as it stands, put
      // together from nothing new.
      std::size_t done = 0;
      const bool told = WriteAll(STDOUT_FILENO, written->line, -1, &done) == 0 &&
                        WriteAll(STDOUT_FILENO, "\n", -1, &done) == 0;
      status = static_cast<int>(told ? ExitCode::kOk : ExitCode::kOutputFailure);
    }
  }
  PrintWarnings(warnings);
  return status;
}

}  // namespace talvern
