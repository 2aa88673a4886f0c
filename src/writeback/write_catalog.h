// talvern --write-catalog FILE: a new catalog made from the database that
// TALVERN.DEF names, so an edited database becomes the next run's catalog.
#ifndef TALVERN_WRITEBACK_WRITE_CATALOG_H_
#define TALVERN_WRITEBACK_WRITE_CATALOG_H_

#include <string>
#include <vector>

#include "base/error.h"
#include "base/stop_flag.h"

namespace talvern {

class FileSystem;

// Reads TALVERN.DEF and the database in the working folder of `files` and
// writes the catalog `target` (a host path, relative to that folder). The
// database's last record becomes the catalog's first entry, so that a run
// reading it from its last line up meets the records in their order.
// Returns the line for standard output ("Wrote 3 entries ..."), or an
// input error for a fault of the definition, the database or the target's
// name, an output error when the catalog cannot be written, or a stopped
// error when `stop` asks for a stop between records or before the file
// takes its place. Nothing is written unless it succeeds. Temporary files
// that runs which did not end left in the target's folder are removed
// first, one line for each added to *removed when it is given. After a
// success, *warnings (when given) gets what the user should know all the
// same: a folder that could not be flushed after the rename.
Result<std::string> WriteCatalog(const FileSystem& files, const std::string& target,
                                 StopFlag stop = {}, std::vector<std::string>* removed = nullptr,
                                 std::vector<std::string>* warnings = nullptr);

}  // namespace talvern

#endif  // TALVERN_WRITEBACK_WRITE_CATALOG_H_
