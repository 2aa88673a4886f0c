// Discovery of the files of the search directories that no record names.
#ifndef TALVERN_RECONCILE_DISCOVER_NEW_FILES_H_
#define TALVERN_RECONCILE_DISCOVER_NEW_FILES_H_

#include <string>

#include "reconcile/reconcile_context.h"

namespace talvern {

struct CatalogEntry;
class RecordWriter;

// Walks every ordinary file of each search directory in order and adds each
// one whose name no written record carries: an added line, the added count,
// then the record through `writer`, using `entry` as the pending entry.
// Returns false, with the message in *failure, when a write fails. Once
// the context's stop signal is set it stops before the next file and
// returns true: the caller looks at the signal itself.
[[nodiscard]] bool DiscoverNewFiles(ReconcileContext& context, RecordWriter& writer,
                                    CatalogEntry* entry, std::string* failure);

}  // namespace talvern

#endif  // TALVERN_RECONCILE_DISCOVER_NEW_FILES_H_
