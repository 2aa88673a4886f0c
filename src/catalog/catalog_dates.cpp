#include "catalog/catalog_dates.h"

#include "catalog/number_reader.h"

namespace talvern {

namespace {

// Two columns from `at`; columns past the text's end are blanks.
std::string_view TwoColumns(std::string_view text, std::size_t at) {
  return at < text.size() ? text.substr(at, 2) : std::string_view();
}

int NumberIn(std::string_view columns) {
  // Two digits, the common form, are their value at once.
  if (columns.size() == 2 && columns[0] >= '0' && columns[0] <= '9' && columns[1] >= '0' &&
      columns[1] <= '9') {
    return (columns[0] - '0') * 10 + (columns[1] - '0');
  }
  // Two columns hold at most a two-digit value, so the cast is safe.
  return static_cast<int>(RoundHalfEven(ReadLeadingNumber(columns)));
}

int DigitsIn(std::string_view columns) {
  int value = 0;
  for (std::size_t i = 0; i < 2; ++i) {
    char c = i < columns.size() ? columns[i] : ' ';
    value = value * 10 + ((c >= '0' && c <= '9') ? c - '0' : 0);
  }
  return value;
}

}  // namespace

CalendarDate ComparedDateOf(std::string_view dateText) {
  return CalendarDate{CatalogYear(NumberIn(TwoColumns(dateText, 6))),
                      NumberIn(TwoColumns(dateText, 0)), NumberIn(TwoColumns(dateText, 3))};
}

CalendarDate RecordDateOf(std::string_view dateText) {
  if (dateText.size() >= 8) {
    // All eight columns there, the common case: each part read in place.
    auto digit = [&](std::size_t at) {
      const auto value = static_cast<unsigned>(static_cast<unsigned char>(dateText[at])) - '0';
      return value <= 9 ? static_cast<int>(value) : 0;
    };
    return CalendarDate{CatalogYear(digit(6) * 10 + digit(7)), digit(0) * 10 + digit(1),
                        digit(3) * 10 + digit(4)};
  }
  return CalendarDate{CatalogYear(DigitsIn(TwoColumns(dateText, 6))),
                      DigitsIn(TwoColumns(dateText, 0)), DigitsIn(TwoColumns(dateText, 3))};
}

}  // namespace talvern
