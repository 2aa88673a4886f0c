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

// Room for any number's text: the shortest exact form of a double takes
// at most 24 characters.
using NumberBuffer = char[32];

// A number as decimal text with no padding, in `text`: a whole number as its
// digits ("-0" for negative zero), anything else in its shortest exact form.
std::string_view NumberText(double value, NumberBuffer& text) {
  // The common case, a whole size below a billion, in digits at once.
  if (value >= 0 && value < 1e9 && !std::signbit(value)) {
    const auto whole = static_cast<std::uint32_t>(value);
    if (whole == value) {
      char* end = text + 10;
      char* at = end;
      std::uint32_t rest = whole;
      do {
        *--at = static_cast<char>('0' + rest % 10);
        rest /= 10;
      } while (rest != 0);
      return std::string_view(at, static_cast<std::size_t>(end - at));
    }
  }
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

RecordLayout::RecordLayout(int extendedLineCount) : extendedLineCount_(extendedLineCount) {}

Result<std::string_view> RecordLayout::Lay(const CatalogEntry& entry) {
  // A size of a billion bytes or more cannot be right-aligned in nine
  // columns; refuse it before anything of the record is placed.
  NumberBuffer sizeDigits;
  std::string_view sizeText = NumberText(entry.size, sizeDigits);
  if (static_cast<int>(sizeText.size()) > kSizeWidth || std::fabs(entry.size) >= 1e9) {
    return OutputError("Size of " + std::string(TrimSpacesRight(entry.name)) +
                       " does not fit the 9-digit size field");
  }

  buffer_[0] = ' ';
  Place(kNameRow, entry.name);
  NumberBuffer field;
  Place(kSizeRow, RightAligned(sizeText, kSizeWidth, field));
  // A date field holds eight digits of a real day or stays blank, the empty
  // date: readers refuse a field such as 19881345.
  if (IsStorableDate(entry.date)) {
    char digits[8];
    int value = entry.date.year * 10000 + entry.date.month * 100 + entry.date.day;
    for (int i = 7; i >= 0; --i, value /= 10) {
      digits[i] = static_cast<char>('0' + value % 10);
    }
    Place(kDateRow, std::string_view(digits, sizeof digits));
  } else {
    Place(kDateRow, kBlankDate);
  }
  Place(kDescriptionRow, entry.description);
  Place(kCodeRow, entry.code);
  for (int i = 0; i < extendedLineCount_; ++i) {
    std::string_view line;
    if (i < static_cast<int>(entry.extendedLines.size())) {
      line = entry.extendedLines[static_cast<std::size_t>(i)];
    }
    Place(kFirstExtendedRow + i, line.empty() ? kBlankExtendedLine : line);
  }
  Place(kOfflineRow, entry.offline ? "T" : " ");
  return std::string_view(buffer_);
}

void RecordLayout::Place(int row, std::string_view value) {
  const auto index = static_cast<std::size_t>(row);
  std::size_t count = std::min(static_cast<std::size_t>(kFieldWidths[index]), value.size());
  std::memcpy(buffer_.data() + kFieldOffsets[index], value.data(), count);
}

}  // namespace talvern
