// The two readings of a catalog line's date columns, MM-DD-YY, and the
// years its two digits stand for.
//
// The run reads the same eight columns two ways, and both must stay: the
// date an entry is compared with on disk takes each two-column part as a
// number (leading blanks skipped, reading up to the first character that
// is no digit), while the date an entry not looked for carries into its
// record takes each column as a digit, any other character as 0. So
// "1 -05-88" is month 1 for the comparison and month 10 in the record.
#ifndef TALVERN_CATALOG_CATALOG_DATES_H_
#define TALVERN_CATALOG_CATALOG_DATES_H_

#include <string_view>

#include "dates/dates.h"

namespace talvern {

// The years a catalog's two digits can stand for. No DOS file is dated
// before 1980, so 80-99 can only mean 1980-1999 and 00-79 2000-2079.
inline constexpr int kFirstCatalogYear = 1980;
inline constexpr int kLastCatalogYear = 2079;

// The year two digits stand for; a value outside 0-99 stays as it is and
// names no year a file can have.
constexpr int CatalogYear(int twoDigits) {
  if (twoDigits < 0 || twoDigits > 99) {
    return twoDigits;
  }
  return twoDigits >= kFirstCatalogYear % 100 ? 1900 + twoDigits : 2000 + twoDigits;
}

// Both readings of the date columns `dateText`, a text shorter than eight
// characters read as if padded with spaces: *compared the parts as
// numbers, *record column by column, a non-digit as 0; the year by
// CatalogYear in both.
void ReadCatalogDates(std::string_view dateText, CalendarDate* compared, CalendarDate* record);

}  // namespace talvern

#endif  // TALVERN_CATALOG_CATALOG_DATES_H_
