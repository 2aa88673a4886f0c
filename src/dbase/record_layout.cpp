#include "dbase/record_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/text.h"
#include "model/catalog_entry.h"

namespace talvern {

namespace {

// Where each field starts in the record, from 0: after the deletion flag
// and the fields before it.
constexpr std::array<int, kFieldCount> kFieldOffsets = [] {
  std::array<int, kFieldCount> offsets{};
  int at = 1;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    offsets[i] = at;
    at += kFieldWidths[i];
  }
  return offsets;
}();

constexpr int kSizeWidth = kFieldWidths[kSizeRow];

// "00" to "99", two characters each, so numbers are written two digits a
// step.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The two digits of `value`, 0 to 99, at `at`.
void PutPair(std::uint32_t value, char* at) {
  std::memcpy(at, kDigitPairs.data() + 2 * value, 2);
}

// Room for any number's text: the shortest exact form of a double takes
// at most 24 characters.
using NumberBuffer = char[32];

// A number as decimal text with no padding, in `text`: a whole number as its
// digits ("-0" for negative zero), anything else in its shortest exact form.
// Lay writes the common whole sizes itself.
std::string_view NumberText(double value, NumberBuffer& text) {
  char* end = text;
  if (value == std::floor(value) && std::fabs(value) < 1e17) {
    if (value == 0 && std::signbit(value)) {
      *end++ = '-';
    }
    end = std::to_chars(end, text + sizeof text, static_cast<std::int64_t>(value)).ptr;
  } else {
    end = std::to_chars(text, text + sizeof text, value).ptr;
  }
  return std::string_view(text, static_cast<std::size_t>(end - text));
}

// `digits` right-aligned in `width` columns, in `text`; one wider is kept
// whole.
std::string_view RightAligned(std::string_view digits, std::size_t width, NumberBuffer& text) {
  std::size_t pad = digits.size() < width ? width - digits.size() : 0;
  std::memmove(text + pad, digits.data(), digits.size());
  std::memset(text, ' ', pad);
  return std::string_view(text, pad + digits.size());
}

constexpr std::string_view kBlankExtendedLine =
    "                                                                          ";
static_assert(kBlankExtendedLine.size() == kFieldWidths[kFirstExtendedRow]);
constexpr std::string_view kBlankDate = "        ";

}  // namespace

RecordLayout::RecordLayout(int extendedLineCount) : extendedLineCount_(extendedLineCount) {
  extendedBlank_.fill(true);
}

Result<std::string_view> RecordLayout::Lay(const CatalogEntry& entry) {
  char* const record = buffer_.data();
  // The common size, a whole number below a billion, goes into its field
  // as digits at once; any other is formatted as text first. A size of a
  // billion bytes or more cannot be right-aligned in nine columns; refuse
  // it before anything of the record is placed.
  const double size = entry.size;
  const bool plainSize = size >= 0 && size < 1e9 && !std::signbit(size) &&
                         static_cast<double>(static_cast<std::uint32_t>(size)) == size;
  NumberBuffer sizeDigits;
  std::string_view sizeText;
  if (!plainSize) {
    sizeText = NumberText(size, sizeDigits);
    if (static_cast<int>(sizeText.size()) > kSizeWidth || std::fabs(size) >= 1e9) {
      return OutputError("Size of " + std::string(TrimSpacesRight(entry.name)) +
                         " does not fit the 9-digit size field");
    }
  }

  record[0] = ' ';
  Place(kNameRow, entry.name);
  if (plainSize) {
    char* const first = record + kFieldOffsets[kSizeRow];
    // Blanks first, at a length known at compile time, then the digits over
    // their right end.
    std::memset(first, ' ', kSizeWidth);
    char* at = first + kSizeWidth;
    auto rest = static_cast<std::uint32_t>(size);
    while (rest >= 100) {
      at -= 2;
      PutPair(rest % 100, at);
      rest /= 100;
    }
    if (rest >= 10) {
      at -= 2;
      PutPair(rest, at);
    } else {
      *--at = static_cast<char>('0' + rest);
    }
  } else {
    NumberBuffer field;
    Place(kSizeRow, RightAligned(sizeText, kSizeWidth, field));
  }
  // A date field holds eight digits of a real day or stays blank, the empty
  // date: readers refuse a field such as 19881345.
  char* const date = record + kFieldOffsets[kDateRow];
  if (IsStorableDate(entry.date)) {
    // A storable day has a year of four digits, a month and a day of two.
    const auto year = static_cast<std::uint32_t>(entry.date.year);
    PutPair(year / 100, date);
    PutPair(year % 100, date + 2);
    PutPair(static_cast<std::uint32_t>(entry.date.month), date + 4);
    PutPair(static_cast<std::uint32_t>(entry.date.day), date + 6);
  } else {
    std::memcpy(date, kBlankDate.data(), kBlankDate.size());
  }
  Place(kDescriptionRow, entry.description);
  Place(kCodeRow, entry.code);
  // Slots from filledEnd_ on hold blanks, and those past the entry's lines
  // stay so: the loop ends where both do.
  const int lines = static_cast<int>(
      std::min(entry.extendedLines.size(), static_cast<std::size_t>(extendedLineCount_)));
  const int end = std::max(lines, filledEnd_);
  filledEnd_ = 0;
  for (int i = 0; i < end; ++i) {
    std::string_view line;
    if (i < static_cast<int>(entry.extendedLines.size())) {
      line = entry.extendedLines[static_cast<std::size_t>(i)];
    }
    // A slot known to hold blanks already needs no blanks placed again.
    auto& blank = extendedBlank_[static_cast<std::size_t>(i)];
    if (line.empty()) {
      if (!blank) {
        Place(kFirstExtendedRow + i, kBlankExtendedLine);
        blank = true;
      }
    } else {
      Place(kFirstExtendedRow + i, line);
      blank = false;
      filledEnd_ = i + 1;
    }
  }
  record[kFieldOffsets[kOfflineRow]] = entry.offline ? 'T' : ' ';
  return std::string_view(buffer_);
}

void RecordLayout::Place(int row, std::string_view value) {
  const auto index = static_cast<std::size_t>(row);
  const auto width = static_cast<std::size_t>(kFieldWidths[index]);
  char* const field = buffer_.data() + kFieldOffsets[index];
  // A value that fills its field is the common case: one copy of the
  // field's width.
  if (value.size() >= width) {
    std::memcpy(field, value.data(), width);
  } else if (!value.empty()) {
    std::memcpy(field, value.data(), value.size());
  }
}

}  // namespace talvern
