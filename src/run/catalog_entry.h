// The one pending catalog entry of a run, and the run's counters.
#ifndef TALVERN_RUN_CATALOG_ENTRY_H_
#define TALVERN_RUN_CATALOG_ENTRY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "disk/dates.h"

namespace talvern {

struct CatalogEntry {
  std::string name = std::string(12, ' ');  // upper case, trailing spaces kept
  double size = 0;
  std::string dateText = std::string(8, ' ');  // as the catalog writes it
  int month = 0;
  int day = 0;
  int year = 0;
  PackedDate catalogDate = 0;
  double dateNumber = 0;  // YYYYMMDD placed in the record
  std::string description;
  std::string code;
  // Slots 1 to extendedLineCount as [0] to [count - 1]; empty when unfilled.
  std::vector<std::string> extendedLines;
  char offline = 'T';  // 'T' or ' '
  bool found = true;   // false only when searched for and not found
};

// Counts of a run; each raise is shown at once on the status panel.
struct RunCounters {
  std::int64_t verified = 0;
  std::int64_t offline = 0;
  std::int64_t added = 0;
  std::int64_t removed = 0;
  double totalPlaced = 0;
};

}  // namespace talvern

#endif  // TALVERN_RUN_CATALOG_ENTRY_H_
