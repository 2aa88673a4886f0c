// talvern --init [FOLDER...]: a new collection's TALVERN.DEF and first
// catalog, made from the files on the disk.
#ifndef TALVERN_INIT_INIT_COLLECTION_H_
#define TALVERN_INIT_INIT_COLLECTION_H_

#include <string>
#include <vector>

#include "base/error.h"
#include "base/stop_flag.h"

namespace talvern {

class FileSystem;

// The catalog a new collection gets.
inline constexpr char kInitCatalogName[] = "CATALOG.QEL";

struct InitRequest {
  // The FOLDERs to search, as given; none for every subfolder.
  std::vector<std::string> folders;
  // The patterns of --exclude, besides those of TALVERN.IGN.
  std::vector<std::string> excludes;
  StopFlag stop = {};
};

struct InitResult {
  // "Wrote TALVERN.DEF and CATALOG.QEL: 312 files from 3 search folders".
  std::string line;
  // Each file the catalog cannot hold exactly, and a folder that could not
  // be flushed after the renames.
  std::vector<std::string> warnings;
  // The temporary files of runs that did not end, removed first.
  std::vector<std::string> removed;
};

// Writes, in the working folder of `files`, a TALVERN.DEF of the standard
// eleven fields whose search list is the request's folders (see
// ChooseSearchFolders), and a CATALOG.QEL that lists every file the run
// would add from them, in the order it would add them (TALVERN.IGN and
// the request's patterns honoured, the run's own files left out), with its
// size, date and the default description and code, so the next run finds
// every entry as it stands. Both through temporary files, the catalog
// committed first. An input error, nothing written, when TALVERN.DEF or
// the catalog is there already, a folder is refused, a pattern is bad, a
// folder cannot be listed or no file is found; an output error when a file
// cannot be written; a stopped error on a stop. Each error's text ends
// with "; nothing was written" unless the commit had begun.
Result<InitResult> InitCollection(const FileSystem& files, const InitRequest& request);

}  // namespace talvern

#endif  // TALVERN_INIT_INIT_COLLECTION_H_
