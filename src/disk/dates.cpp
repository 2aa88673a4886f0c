/*
 * Puts a month, day and year into a packed word, MM/DD/YY text or a YYYYMMDD number, and reads the
 * text form back. PackDate and FormatDate take the year through YearOffset and check nothing.
 * IsStorableDateNumber splits a number into its parts and has IsCalendarDay judge them.
 */
#include "disk/dates.h"

#include <cmath>

namespace talvern {

namespace {

char Digit(int value) {
  return static_cast<char>('0' + value);
}

int ReadTwoDigits(std::string_view text, size_t at) {
  int value = 0;
  for (size_t i = at; i < at + 2; ++i) {
    char c = i < text.size() ? text[i] : ' ';
    value = value * 10 + ((c >= '0' && c <= '9') ? c - '0' : 0);
  }
  return value;
}

bool IsLeapYear(long year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

}  // namespace

int YearOffset(int year) {
  // The cast wraps a negative year to a large one: -1 becomes 65535 and gives 63635.
  auto unsignedYear = static_cast<std::uint16_t>(year);
  return unsignedYear >= 1900 ? unsignedYear - 1900 : year;
}

PackedDate PackDate(int month, int day, int year) {
  auto offset = static_cast<std::uint16_t>(YearOffset(year));
  // The cast drops the bits shifted past 15. For March 12, 1988 the fields are 45056, 64 and 11,
  // packed as 45131.
  auto packed = static_cast<std::uint16_t>(offset << 9);
  packed |= static_cast<std::uint16_t>(((month - 1) & 15) << 5);
  packed |= static_cast<std::uint16_t>((day - 1) & 31);
  return packed;
}

void FormatDate(int month, int day, int year, std::string* text) {
  // Each field is written as two digits of its value modulo 100, so that an
  // offset of 100 or more keeps the form instead of running into '9'+1.
  auto two = [&](size_t at, int value) {
    // The second modulo brings a negative remainder into 0 to 99, so -1 is written as 99.
    int v = ((value % 100) + 100) % 100;
    (*text)[at] = Digit(v / 10);
    (*text)[at + 1] = Digit(v % 10);
  };
  two(0, month);
  (*text)[2] = '/';
  two(3, day);
  (*text)[5] = '/';
  two(6, YearOffset(year));
}

CalendarDate ParseDate(std::string_view text) {
  CalendarDate parts;
  parts.month = ReadTwoDigits(text, 0);
  parts.day = ReadTwoDigits(text, 3);
  parts.year = 1900 + ReadTwoDigits(text, 6);
  return parts;
}

double DateNumber(int month, int day, int year) {
  return static_cast<double>(year) * 10000.0 + static_cast<double>(month) * 100.0 +
         static_cast<double>(day);
}

bool IsCalendarDay(int year, int month, int day) {
  static const int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) {
    return false;
  }
  int last = kDaysInMonth[month - 1] + ((month == 2 && IsLeapYear(year)) ? 1 : 0);
  return day <= last;
}

bool IsStorableDateNumber(double dateNumber) {
  // NaN fails the comparison with its own floor and infinities fail the range, so the cast to long
  // below gets only whole eight-digit values.
  if (dateNumber != std::floor(dateNumber) || dateNumber < 19000101 || dateNumber > 99991231) {
    return false;
  }
  auto whole = static_cast<long>(dateNumber);
  return IsCalendarDay(static_cast<int>(whole / 10000), static_cast<int>(whole / 100 % 100),
                       static_cast<int>(whole % 100));
}

}  // namespace talvern
