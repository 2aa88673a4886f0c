// Reconciling one catalog entry with the disk.
#ifndef TALVERN_RECONCILE_RECONCILE_ENTRY_H_
#define TALVERN_RECONCILE_RECONCILE_ENTRY_H_

#include "reconcile/outcome.h"

namespace talvern {

struct Definition;
class FolderSearch;

// Reconciles the catalog entry `outcome` holds and sets the rest of the
// outcome. An offline entry is kept as it is. Any other is looked for in
// each folder of the search list in turn: found, it takes the disk's date
// and size, and the outcome keeps the catalog's where they differed; found
// nowhere, it is missing. With an empty search list nothing is looked for:
// the entry is unverified. An entry not looked for is dated by its own
// date text. (The entry is changed in place, so a pass reuses one outcome
// and its buffers for every entry.)
void ReconcileEntry(const Definition& definition, FolderSearch& search, Outcome* outcome);

}  // namespace talvern

#endif  // TALVERN_RECONCILE_RECONCILE_ENTRY_H_
