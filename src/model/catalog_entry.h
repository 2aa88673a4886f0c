// The one pending catalog entry of a run.
#ifndef TALVERN_MODEL_CATALOG_ENTRY_H_
#define TALVERN_MODEL_CATALOG_ENTRY_H_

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

}  // namespace talvern

#endif  // TALVERN_MODEL_CATALOG_ENTRY_H_
