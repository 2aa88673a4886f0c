// The two readings of a catalog line's date columns, MM-DD-YY.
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

#include "disk/dates.h"

namespace talvern {

// The parts as numbers; the year is the two-digit number itself (88).
CalendarDate ComparedDateOf(std::string_view dateText);

// Column by column, a non-digit as 0; the year is 1900 plus its two
// digits. A text shorter than eight characters reads as if padded with
// spaces.
CalendarDate RecordDateOf(std::string_view dateText);

}  // namespace talvern

#endif  // TALVERN_CATALOG_CATALOG_DATES_H_
