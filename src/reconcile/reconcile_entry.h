// Reconciling one catalog entry with the disk.
#ifndef TALVERN_RECONCILE_RECONCILE_ENTRY_H_
#define TALVERN_RECONCILE_RECONCILE_ENTRY_H_

#include "reconcile/outcome.h"

namespace talvern {

struct Definition;
class FolderSearch;

// An offline entry is kept as it is. Any other is looked for in each
// folder of the search list in turn: found, it takes the disk's date and
// size, and the outcome keeps the catalog's where they differed; found
// nowhere, it is missing. With an empty search list nothing is looked for:
// the entry is unverified. An entry not looked for is dated by its own
// date text.
Outcome ReconcileEntry(const Definition& definition, FolderSearch& search, CatalogEntry entry);

}  // namespace talvern

#endif  // TALVERN_RECONCILE_RECONCILE_ENTRY_H_
