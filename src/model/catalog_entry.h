// One entry of the catalog: a main line and the continuation lines above it.
#ifndef TALVERN_MODEL_CATALOG_ENTRY_H_
#define TALVERN_MODEL_CATALOG_ENTRY_H_

#include <string>
#include <vector>

#include "dates/dates.h"
#include "model/definition.h"

namespace talvern {

struct CatalogEntry {
  std::string name = std::string(kNameWidth, ' ');  // upper case, trailing spaces kept
  // As the size columns read: a number, not always whole; a disk's size
  // replaces it once the file is found.
  double size = 0;
  std::string dateText = std::string(kDateTextWidth, ' ');  // MM-DD-YY as the catalog writes it
  // The catalog's day as the disk's is compared with: each part of the
  // date columns read as a number.
  CalendarDate catalogDate;
  // The day the record holds: for an entry not looked for the catalog's
  // own, its date columns read digit by digit; the disk's for one found.
  // Stored only when it is a real day.
  CalendarDate date;
  std::string description;
  std::string code;
  // The continuation lines kept, nearest the main line first; at most the
  // definition's extended-line count.
  std::vector<std::string> extendedLines;
  // The main line has the offline mark: the entry is kept without looking
  // for its file.
  bool offline = false;
};

}  // namespace talvern

#endif  // TALVERN_MODEL_CATALOG_ENTRY_H_
