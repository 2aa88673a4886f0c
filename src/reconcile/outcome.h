// What reconciling one entry with the disk comes to.
#ifndef TALVERN_RECONCILE_OUTCOME_H_
#define TALVERN_RECONCILE_OUTCOME_H_

#include <cstddef>
#include <optional>
#include <string>

#include "model/catalog_entry.h"

namespace talvern {

enum class OutcomeKind {
  kVerified,    // found on disk; its date and size are the disk's
  kMissing,     // looked for and found nowhere: dropped
  kOffline,     // marked offline: kept without looking
  kUnverified,  // not looked for (no folder to look in): kept as the catalog gives it
  kAdded,       // a file on disk that no record names
};

struct Outcome {
  // Until the entry is reconciled nothing has looked at the disk for it.
  OutcomeKind kind = OutcomeKind::kUnverified;
  // The entry as its record is to hold it (for kMissing, as the catalog
  // gave it).
  CatalogEntry entry;
  // kVerified only: the catalog's date text and size where the disk's
  // differ and replaced them.
  std::optional<std::string> catalogDateText;
  std::optional<double> catalogSize;
  // kVerified and kAdded: the place in the search list of the folder that
  // holds the file.
  std::size_t folder = 0;
  // kVerified and kAdded: the disk's day lies before 1980 or after 2107,
  // and the entry holds the nearer end.
  bool dayHeld = false;
};

}  // namespace talvern

#endif  // TALVERN_RECONCILE_OUTCOME_H_
