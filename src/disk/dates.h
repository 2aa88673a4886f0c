// The three date forms of a run: packed for comparison, MM/DD/YY text, and
// the YYYYMMDD number that records carry.
#ifndef TALVERN_DISK_DATES_H_
#define TALVERN_DISK_DATES_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace talvern {

using PackedDate = std::uint16_t;

// A day as numbers, unchecked: a catalog or disk date, or today.
struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

// The year minus 1900 for a year of 1900 or more (taken as unsigned 16-bit),
// otherwise the year itself: 1988 and 88 both give 88.
int YearOffset(int year);

// Year offset in bits 15-9, month - 1 in bits 8-5, day - 1 in bits 4-0, in
// 16-bit arithmetic: only seven bits of the offset survive, so 2028 packs
// like 1900. Serves only to compare dates for equality.
PackedDate PackDate(int month, int day, int year);

// Writes MM/DD/YY into the first eight positions of `*text`, which must
// already hold at least eight characters. An offset of 100 or more writes
// its last two digits (2026 gives 26).
void FormatDate(int month, int day, int year, std::string* text);

// Reads MM?DD?YY (any separators). A non-digit counts as the digit 0; the
// year is 1900 plus its two digits. A text shorter than eight characters
// reads as if padded with spaces.
CalendarDate ParseDate(std::string_view text);

// year * 10000 + month * 100 + day.
double DateNumber(int month, int day, int year);

// Whether year, month and day name a real day of the Gregorian calendar
// (any year from 1 to 9999).
bool IsCalendarDay(int year, int month, int day);

// Whether a date number names a real calendar day from 1900-01-01 to
// 9999-12-31, the range a dBASE date field can hold.
bool IsStorableDateNumber(double dateNumber);

}  // namespace talvern

#endif  // TALVERN_DISK_DATES_H_
