#include "base/number_form.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace talvern {

std::string FormatNumber(double value, int width) {
  std::string text;
  AppendNumber(value, width, &text);
  return text;
}

std::string_view PutNumber(double value, int width, NumberText& text) {
  const double rounded = std::fabs(std::floor(value + 0.5));
  // Below 10^18 a whole number has at most 18 digits: with the padding or
  // the "%" it fits the room for any width below its size.
  if (rounded < 1e18 && width < static_cast<int>(sizeof text.digits)) {
    char digits[20];
    const auto length = static_cast<int>(
        std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(rounded)).ptr -
        digits);
    int at = 0;
    if (length > width) {
      text.digits[at++] = '%';
    } else {
      at = width - length;
      std::memset(text.digits, ' ', static_cast<std::size_t>(at));
    }
    std::memcpy(text.digits + at, digits, static_cast<std::size_t>(length));
    return std::string_view(text.digits, static_cast<std::size_t>(at + length));
  }
  text.large.clear();
  AppendNumber(value, width, &text.large);
  return text.large;
}

void AppendNumber(double value, int width, std::string* text) {
  const double rounded = std::fabs(std::floor(value + 0.5));
  char digits[512];
  const char* end = digits;
  // Below this bound the cast fits 64 bits; a NaN fails the test and goes to snprintf.
  if (rounded < 1e18) {
    end = std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(rounded)).ptr;
  } else {
    // Far beyond any count or size: printed in full, however long.
    int length = std::snprintf(digits, sizeof digits, "%.0f", rounded);
    // snprintf returns the length it wanted, so the cap keeps `end` inside the buffer.
    end = digits + std::min<int>(length, sizeof digits - 1);
  }
  const auto length = static_cast<int>(end - digits);
  // With width 5, 42 gets three blanks before it and 123456 becomes "%123456".
  if (length > width) {
    text->push_back('%');
  } else {
    text->append(static_cast<std::size_t>(width - length), ' ');
  }
  text->append(digits, static_cast<std::size_t>(length));
}

}  // namespace talvern
