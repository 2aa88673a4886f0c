#include "reconcile/verify_entry.h"

#include <cstdint>
#include <string>

#include "disk/dates.h"
#include "disk/directory_search.h"
#include "display/counters.h"
#include "model/catalog_entry.h"
#include "model/definition.h"
#include "summary/summary_report.h"

namespace talvern {

namespace {

// Whether the disk date differs from the catalog's. The packed dates keep
// only seven bits of the year offset, so 2030 would pack like 1902; the
// catalog's two-digit year has an offset below 100, which the packed date
// holds in full, so the disk's full offset is compared with it. A disk year
// of 2000 or later can never stand for a catalog year.
bool DatesDiffer(int month, int day, int year, PackedDate catalogDate) {
  PackedDate disk = PackDate(month, day, year);
  return disk != catalogDate || YearOffset(year) != (catalogDate >> 9) || year >= 2000;
}

}  // namespace

void VerifyEntry(ReconcileContext& context, CatalogEntry* entry) {
  const auto& searchList = context.definition.searchList;
  if (searchList.empty()) {
    // Nothing to verify against: the entry stands as the catalog gives it,
    // dated by its own date text like an offline entry.
    CalendarDate parts = ParseDate(entry->dateText);
    entry->month = parts.month;
    entry->day = parts.day;
    entry->year = parts.year;
    entry->dateNumber = DateNumber(parts.month, parts.day, parts.year);
    entry->found = true;
    return;
  }

  bool found = false;
  for (const std::string& prefix : searchList) {
    if (context.search.FindFile(prefix, entry->name, kOrdinaryFiles) == kSearchMatch) {
      found = true;
      break;
    }
  }
  if (!found) {
    entry->found = false;
    return;
  }

  entry->found = true;
  context.counters.Raise(Counter::kVerified);

  int month = 0;
  int day = 0;
  int year = 0;
  context.search.MatchDate(&month, &day, &year);
  entry->month = month;
  entry->day = day;
  entry->year = year;
  std::string diskDateText(8, ' ');
  FormatDate(month, day, year, &diskDateText);
  if (DatesDiffer(month, day, year, entry->catalogDate)) {
    context.summary.WriteDateAdjust(entry->name, entry->dateText, diskDateText);
    entry->dateText = diskDateText;
  }
  entry->dateNumber = DateNumber(month, day, year);

  std::int16_t low = 0;
  std::int64_t high = 0;
  context.search.MatchSize(&low, &high);
  double diskSize = DiskSize(low, high);
  if (diskSize != entry->size) {
    context.summary.WriteSizeAdjust(entry->name, entry->size, diskSize);
    entry->size = diskSize;
  }
}

}  // namespace talvern
