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

void PutDateText(CalendarDate date, char* text) {
  // Each part is written as two digits of its value modulo 100, so that an
  // offset of 100 or more keeps the form instead of running into '9'+1.
  auto two = [&](size_t at, int value) {
    int v = ((value % 100) + 100) % 100;
    text[at] = Digit(v / 10);
    text[at + 1] = Digit(v % 10);
  };
  two(0, date.month);
  text[2] = '/';
  two(3, date.day);
  text[5] = '/';
  two(6, YearOffset(date.year));
}

std::string DateText(CalendarDate date) {
  std::string text(kDateTextWidth, ' ');
  PutDateText(date, text.data());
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

}  // namespace talvern
