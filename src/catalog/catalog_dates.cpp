#include "catalog/catalog_dates.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/number_reader.h"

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

// The parts of a date text whose six number columns all hold digits, as
// nearly every one does: both readings give them alike. False for any
// other text.
bool ReadDigitDate(std::string_view dateText, CalendarDate* date) {
  if constexpr (std::endian::native == std::endian::little) {
    if (dateText.size() >= kDateTextWidth) {
      std::uint64_t word;
      std::memcpy(&word, dateText.data(), sizeof word);
      // Each number column's value from '0' on, the separators' columns 0;
      // a column holding no digit then sets a high bit below.
      constexpr std::uint64_t kNumberColumns = 0xFFFF00FFFF00FFFF;
      const std::uint64_t values = (word ^ 0x3030303030303030) & kNumberColumns;
      if ((((values + 0x7676767676767676) | values) & 0x8080808080808080 & kNumberColumns) != 0) {
        return false;
      }
      // Each byte ten times its own value plus the next one's, no sum
      // above 99: the bytes where the parts begin hold their values.
      const std::uint64_t parts = values * 10 + (values >> 8);
      auto part = [parts](int at) { return static_cast<int>((parts >> (8 * at)) & 0xFF); };
      *date = CalendarDate{CatalogYear(part(6)), part(0), part(3)};
      return true;
    }
  }
  return false;
}

}  // namespace

void ReadCatalogDates(std::string_view dateText, CalendarDate* compared, CalendarDate* record) {
  if (ReadDigitDate(dateText, compared)) {
    *record = *compared;
    return;
  }
  *compared = CalendarDate{CatalogYear(NumberIn(TwoColumns(dateText, 6))),
                           NumberIn(TwoColumns(dateText, 0)), NumberIn(TwoColumns(dateText, 3))};
  *record = CalendarDate{CatalogYear(DigitsIn(TwoColumns(dateText, 6))),
                         DigitsIn(TwoColumns(dateText, 0)), DigitsIn(TwoColumns(dateText, 3))};
}

}  // namespace talvern
