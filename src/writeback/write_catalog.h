// talvern --write-catalog FILE: a new catalog made from the database that
// TALVERN.DEF names, so an edited database becomes the next run's catalog.
#ifndef TALVERN_WRITEBACK_WRITE_CATALOG_H_
#define TALVERN_WRITEBACK_WRITE_CATALOG_H_

#include <csignal>
#include <string>

#include "base/exit_code.h"
#include "base/stop_flag.h"

namespace talvern {

class FileSystem;

struct WriteCatalogResult {
  ExitCode code = ExitCode::kOk;
  // On success the one line for standard output ("Wrote 3 entries ..."),
  // otherwise the fault.
  std::string message;
};

// Reads TALVERN.DEF and the database in the working folder of `files` and
// writes the catalog `target` (a host path, relative to that folder). The
// database's last record becomes the catalog's first entry, so that a run
// reading it from its last line up meets the records in their order. A stop
// signal noted in `stop` (which may be null) ends it between records
// or before the file takes its place, with nothing written.
WriteCatalogResult WriteCatalog(const FileSystem& files, const std::string& target,
                                StopFlag stop = {});

}  // namespace talvern

#endif  // TALVERN_WRITEBACK_WRITE_CATALOG_H_
