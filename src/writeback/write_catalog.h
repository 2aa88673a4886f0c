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

// The FILE that stands for standard output.
inline constexpr char kStandardOutputName[] = "-";

// What a write-back that went through tells.
struct WrittenCatalog {
  // "Wrote 3 entries and 2 continuation lines to NEW.QEL; skipped 0 deleted
  // records".
  std::string line;
  // The catalog went to standard output, so the line is for standard error.
  bool toStandardOutput = false;
};

// Reads TALVERN.DEF and the database in the working folder of `files` and
// writes the catalog `target`: a host path, relative to that folder, or
// "-" for `standardOutput` (a descriptor; -1 for none), which also takes a
// path that leads to the very file it has open (/dev/stdout). Symbolic
// links are followed to what they lead to; a regular file or a name not
// there yet is replaced through a temporary file beside it, a character
// device or named pipe written through; a folder, block device or socket
// is refused. The catalog TALVERN.DEF names (any case, a link to it) is
// replaced at its own name, links followed, the earlier one kept as
// NAME.bak beside it; an output error, before anything is written, when
// that name cannot be used. The database's last record becomes the
// catalog's first entry, so that a run reading it from its last line up
// meets the records in their order. Returns what it wrote, or an input
// error for a fault of the definition, the database or the target's name
// (one of the run's other files, the catalog's backup among them), an
// output error when the catalog cannot be written, or a stopped error when
// `stop` asks for a stop between records, while a named pipe waits for its
// reader or before the file takes its place. Nothing is written unless it
// succeeds, but for what reached a target written through before a write
// failed or a stop came (the error says so).
// Temporary files that runs which did not end left in the folder of the
// file replaced are removed first, one line for each added to *removed
// when it is given. After a success, *warnings (when given) gets what the
// user should know all the same: a folder that could not be flushed after
// the rename.
Result<WrittenCatalog> WriteCatalog(const FileSystem& files, const std::string& target,
                                    int standardOutput, StopFlag stop = {},
                                    std::vector<std::string>* removed = nullptr,
                                    std::vector<std::string>* warnings = nullptr);

}  // namespace talvern

#endif  // TALVERN_WRITEBACK_WRITE_CATALOG_H_
