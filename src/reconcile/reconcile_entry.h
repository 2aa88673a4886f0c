// Reconciling one catalog entry with the disk, and the facts an entry
// takes from its file there.
#ifndef TALVERN_RECONCILE_RECONCILE_ENTRY_H_
#define TALVERN_RECONCILE_RECONCILE_ENTRY_H_

#include "reconcile/outcome.h"

namespace talvern {

struct Definition;
class FolderSearch;
struct ListedFile;

// Reconciles the catalog entry `outcome` holds and sets the rest of the
// outcome. An offline entry is kept as it is. Any other is looked for in
// each folder of the search list (which `search` must have been given by
// UseList) in turn: found, it takes the disk's facts
// (TakeFileFacts); found nowhere, it is missing. With an empty search list
// nothing is looked for: the entry is unverified. An entry not looked for
// keeps the day its date columns give the record. The name of an entry
// kept (all but a missing one) is marked known in the listings of
// `search`, so discovery does not add its file. (The entry is changed in
// place, so a pass reuses one outcome and its buffers for every entry.)
void ReconcileEntry(const Definition& definition, FolderSearch& search, Outcome* outcome);

// Puts the facts of `file` into the entry of `outcome`: the disk's day,
// its text MM/DD/YY and the disk's size. A verified entry takes the text
// and the size only where they differ from the catalog's, which the
// outcome then keeps; an added one takes them whole.
void TakeFileFacts(const ListedFile& file, Outcome* outcome);

}  // namespace talvern

#endif  // TALVERN_RECONCILE_RECONCILE_ENTRY_H_
