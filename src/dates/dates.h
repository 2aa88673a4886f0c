// Days as numbers, their MM/DD/YY text, and the check for a day a record
// can hold.
#ifndef TALVERN_DATES_DATES_H_
#define TALVERN_DATES_DATES_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace talvern {

// A day as numbers, unchecked: a catalog or disk date, or today.
struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

// The year minus 1900 for a year of 1900 or more (taken as unsigned 16-bit),
// otherwise the year itself: 1988 and 88 both give 88.
int YearOffset(int year);

// A day's text, MM/DD/YY as DateText writes it or MM-DD-YY as a catalog
// does.
inline constexpr std::size_t kDateTextWidth = 8;

// MM/DD/YY, each part as two digits of its value modulo 100; the year is
// YearOffset's (2026 gives 26).
std::string DateText(CalendarDate date);
// The same written over the kDateTextWidth characters at `text`.
void PutDateText(CalendarDate date, char* text);

// Whether year, month and day name a real day of the Gregorian calendar
// (any year from 1 to 9999).
bool IsCalendarDay(int year, int month, int day);

// Whether `date` is a real calendar day from 1900-01-01 to 9999-12-31,
// the range a dBASE date field can hold. Days 1 to 28, in every month,
// are answered here.
inline bool IsStorableDate(CalendarDate date) {
  if (date.year < 1900) {
    return false;
  }
  if (date.year <= 9999 && date.month >= 1 && date.month <= 12 && date.day >= 1 && date.day <= 28) {
    return true;
  }
  return IsCalendarDay(date.year, date.month, date.day);
}

}  // namespace talvern

#endif  // TALVERN_DATES_DATES_H_
