#include "dates/dates.h"

namespace talvern {

namespace {

char Digit(int value) {
  return static_cast<char>('0' + value);
}

bool IsLeapYear(long year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

}  // namespace

int YearOffset(int year) {
  auto unsignedYear = static_cast<std::uint16_t>(year);
  return unsignedYear >= 1900 ? unsignedYear - 1900 : year;
}

std::string DateText(CalendarDate date) {
  // Each part is written as two digits of its value modulo 100, so that an
  // offset of 100 or more keeps the form instead of running into '9'+1.
  std::string text = "00/00/00";
  auto two = [&](size_t at, int value) {
    int v = ((value % 100) + 100) % 100;
    text[at] = Digit(v / 10);
    text[at + 1] = Digit(v % 10);
  };
  two(0, date.month);
  two(3, date.day);
  two(6, YearOffset(date.year));
  return text;
}

bool IsCalendarDay(int year, int month, int day) {
  static const int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) {
    return false;
  }
  int last = kDaysInMonth[month - 1] + ((month == 2 && IsLeapYear(year)) ? 1 : 0);
  return day <= last;
}

bool IsStorableDate(CalendarDate date) {
  return date.year >= 1900 && IsCalendarDay(date.year, date.month, date.day);
}

}  // namespace talvern
