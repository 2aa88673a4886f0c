// Verification of one catalog entry against the disk.
#ifndef TALVERN_RECONCILE_VERIFY_ENTRY_H_
#define TALVERN_RECONCILE_VERIFY_ENTRY_H_

#include "reconcile/reconcile_context.h"

namespace talvern {

struct CatalogEntry;

// Looks for the entry's file in each directory of the search list in turn.
// Found: counts it as verified, takes the disk's date (and size) into the
// entry, writing a date-adjust or size-adjust line where they differ. Not
// found: sets only entry->found to false. With an empty search list nothing
// is searched or counted: the entry is found and its date number comes from
// its own date text.
void VerifyEntry(ReconcileContext& context, CatalogEntry* entry);

}  // namespace talvern

#endif  // TALVERN_RECONCILE_VERIFY_ENTRY_H_
