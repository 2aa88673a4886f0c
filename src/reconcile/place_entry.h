// Handing an entry to the record writer the one way the pass and discovery
// both do it.
#ifndef TALVERN_RECONCILE_PLACE_ENTRY_H_
#define TALVERN_RECONCILE_PLACE_ENTRY_H_

#include <string>

#include "reconcile/reconcile_context.h"

namespace talvern {

struct CatalogEntry;
class RecordWriter;

// Hands `entry` over to `writer`. A written record raises the total placed
// and makes its name known, so discovery does not add that file again.
// Returns false, with the message in *failure, when the write fails.
[[nodiscard]] bool PlaceEntry(ReconcileContext& context, RecordWriter& writer, CatalogEntry* entry,
                              std::string* failure);

}  // namespace talvern

#endif  // TALVERN_RECONCILE_PLACE_ENTRY_H_
