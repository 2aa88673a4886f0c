// The run's own files, which discovery never adds wherever a search folder
// holds them.
#ifndef TALVERN_RECONCILE_RUN_FILES_H_
#define TALVERN_RECONCILE_RUN_FILES_H_

#include <vector>

#include "files/same_file.h"

namespace talvern {

struct Definition;
class FileSystem;

// The files a run with `definition` reads or writes in the working folder
// of `files`, as they stand at the call: TALVERN.DEF, TALVERN.IGN, the catalog, the
// database, TALVERN.SUM and the .bak of each of the last three. Names that
// lead to no file, or cannot be resolved, give none (the run names those
// faults where it opens them).
std::vector<FileIdentity> RunFileIdentities(const FileSystem& files, const Definition& definition);

}  // namespace talvern

#endif  // TALVERN_RECONCILE_RUN_FILES_H_
