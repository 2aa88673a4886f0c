#include "reconcile/reconcile_entry.h"

#include <cstdint>
#include <string>
#include <utility>

#include "catalog/catalog_dates.h"
#include "disk/dates.h"
#include "disk/folder_search.h"
#include "model/definition.h"

namespace talvern {

namespace {

// A day packed as the old tool compared days: the year offset in bits
// 15-9, month - 1 in bits 8-5, day - 1 in bits 4-0, in 16-bit arithmetic.
using PackedDate = std::uint16_t;

PackedDate PackDate(CalendarDate date) {
  auto offset = static_cast<std::uint16_t>(YearOffset(date.year));
  auto packed = static_cast<std::uint16_t>(offset << 9);
  packed |= static_cast<std::uint16_t>(((date.month - 1) & 15) << 5);
  packed |= static_cast<std::uint16_t>((date.day - 1) & 31);
  return packed;
}

// Whether the disk's day differs from the catalog's. Days are compared
// packed, as they always were, so a catalog part the packing folds (a
// month 17 is month 1) still compares as it did and the same files are
// adjusted. The packing keeps only seven bits of the year offset, so 2030
// would pack like 1902; the catalog's two-digit year has an offset below
// 100, which the packing holds in full, so the disk's full offset is
// compared with it. A disk year of 2000 or later can never stand for a
// catalog year.
bool DatesDiffer(CalendarDate disk, CalendarDate catalog) {
  PackedDate catalogDate = PackDate(catalog);
  return PackDate(disk) != catalogDate || YearOffset(disk.year) != (catalogDate >> 9) ||
         disk.year >= 2000;
}

}  // namespace

Outcome ReconcileEntry(const Definition& definition, FolderSearch& search, CatalogEntry entry) {
  Outcome outcome;
  if (entry.offline || definition.searchList.empty()) {
    outcome.kind = entry.offline ? OutcomeKind::kOffline : OutcomeKind::kUnverified;
    entry.date = RecordDateOf(entry.dateText);
    outcome.entry = std::move(entry);
    return outcome;
  }

  const ListedFile* file = nullptr;
  for (const std::string& prefix : definition.searchList) {
    file = search.Find(prefix, entry.name);
    if (file != nullptr) {
      break;
    }
  }
  if (file == nullptr) {
    outcome.kind = OutcomeKind::kMissing;
    outcome.entry = std::move(entry);
    return outcome;
  }

  outcome.kind = OutcomeKind::kVerified;
  if (DatesDiffer(file->date(), ComparedDateOf(entry.dateText))) {
    outcome.catalogDateText = std::exchange(entry.dateText, DateText(file->date()));
  }
  entry.date = file->date();
  const auto diskSize = static_cast<double>(file->size);
  if (diskSize != entry.size) {
    outcome.catalogSize = std::exchange(entry.size, diskSize);
  }
  outcome.entry = std::move(entry);
  return outcome;
}

}  // namespace talvern
