// talvern --write-catalog FILE: the write-back, and what it prints.
#ifndef TALVERN_WRITEBACK_WRITE_CATALOG_COMMAND_H_
#define TALVERN_WRITEBACK_WRITE_CATALOG_COMMAND_H_

#include <filesystem>
#include <string>

#include "base/stop_flag.h"

namespace talvern {

// Writes the catalog `file` from the database in `here` (WriteCatalog).
// The count line goes to standard output, or to standard error when the
// catalog itself went to standard output; the temporary files of earlier
// runs removed, a fault and the warnings go to standard error. Returns the
// exit status.
int WriteCatalogCommand(const std::filesystem::path& here, const std::string& file, StopFlag stop);

}  // namespace talvern

#endif  // TALVERN_WRITEBACK_WRITE_CATALOG_COMMAND_H_
