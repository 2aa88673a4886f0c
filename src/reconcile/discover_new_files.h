// Discovery of the files of the search folders that no record names.
#ifndef TALVERN_RECONCILE_DISCOVER_NEW_FILES_H_
#define TALVERN_RECONCILE_DISCOVER_NEW_FILES_H_

#include <functional>

#include "base/error.h"
#include "base/stop_flag.h"
#include "reconcile/outcome.h"

namespace talvern {

struct Definition;
class ExclusionList;
class FolderSearch;

// Walks the ordinary files of each search folder in order, by name, and
// hands each one whose name no record carries to `add`, to be written, as
// an added entry with the disk's name, date and size and the definition's
// default description and code. The records of the pass are the entries
// ReconcileEntry kept; each file added marks its name known too, so a name
// in two folders is added once, from the first. A file the listing marks
// watched (one of the run's own) is never added, nor one `exclusions`
// (when given) excludes. Stops at the first error `add` returns, or with a
// stopped error once `stop` is raised, looked at before each file.
Status DiscoverNewFiles(const Definition& definition, FolderSearch& search, StopFlag stop,
                        const std::function<Status(const Outcome&)>& add,
                        const ExclusionList* exclusions = nullptr);

}  // namespace talvern

#endif  // TALVERN_RECONCILE_DISCOVER_NEW_FILES_H_
