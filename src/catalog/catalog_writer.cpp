#include "catalog/catalog_writer.h"

#include <algorithm>
#include <string_view>

#include "base/text.h"
#include "catalog/catalog_columns.h"
#include "catalog/catalog_reader.h"
#include "dates/dates.h"

namespace talvern {

namespace {

using catalog::kCodeColumns;
using catalog::kColumnsBeforeDescription;
using catalog::kDateColumns;
using catalog::kNameColumns;
using catalog::kSizeColumns;

// A main line is the name, two blanks, the size, a blank, the date, a
// blank and the offline mark; a continuation line two blanks and its text.
static_assert(catalog::kNameColumn + kNameColumns + 2 == catalog::kSizeColumn);
static_assert(catalog::kSizeColumn + kSizeColumns + 1 == catalog::kDateColumn);
static_assert(catalog::kDateColumn + kDateColumns + 1 == catalog::kOfflineColumn);
static_assert(catalog::kOfflineColumn + 1 == catalog::kDescriptionColumn);
constexpr char kLineStart[] = "  ";
static_assert(sizeof kLineStart - 1 == catalog::kExtendedColumn - 1);

// Other writers pad text fields with zero bytes as well as spaces.
bool IsSpaceOrNul(char c) {
  return c == ' ' || c == '\0';
}

std::string_view TrimSpacesAndNulsRight(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && IsSpaceOrNul(text[end - 1])) {
    --end;
  }
  return text.substr(0, end);
}

std::string_view TrimSpacesAndNuls(std::string_view text) {
  text = TrimSpacesAndNulsRight(text);
  std::size_t start = 0;
  while (start < text.size() && IsSpaceOrNul(text[start])) {
    ++start;
  }
  return text.substr(start);
}

// The value of a field, blanks and zero bytes around it dropped; a number
// field filled with "*", the empty value GDAL and shapelib write, is blank.
std::string_view FieldValue(std::string_view raw) {
  std::string_view text = TrimSpacesAndNuls(raw);
  bool stars = !text.empty() && text.find_first_not_of('*') == std::string_view::npos;
  return stars ? std::string_view() : text;
}

std::string Padded(std::string_view text, std::size_t width) {
  std::string padded(text);
  padded.append(width > text.size() ? width - text.size() : 0, ' ');
  return padded;
}

// Refuses text longer than its columns, or holding a line end, which would
// split the catalog's fixed-length lines.
Status CheckText(std::string_view text, std::size_t columns, const char* what) {
  if (text.find_first_of("\r\n") != std::string_view::npos) {
    return InputError("holds a line end (CR or LF)");
  }
  if (text.size() > columns) {
    return InputError(std::to_string(text.size()) + " characters, more than the " +
                      std::to_string(columns) + " columns of " + what);
  }
  return Status();
}

// A size as the catalog writes it, right-aligned in its columns; blank
// stays blank. Accepts what a number field holds: blanks around, a sign,
// a point with zeros after it ("123.00"). A negative size (an offline
// entry may have one) is kept where its sign and digits fit the columns,
// as the run reads it back.
Result<std::string> SizeColumns(std::string_view raw) {
  std::string_view text = FieldValue(raw);
  if (text.empty()) {
    return std::string(kSizeColumns, ' ');
  }
  std::size_t at = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    ++at;
  }
  std::string digits;
  bool sawDigit = false;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    sawDigit = true;
    if (!digits.empty() || text[at] != '0') {
      digits += text[at];
    }
    ++at;
  }
  bool fraction = false;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      sawDigit = true;
      fraction = fraction || text[at] != '0';
      ++at;
    }
  }
  if (!sawDigit || at != text.size()) {
    return InputError(QuotedText(text) + " is not a number");
  }
  if (fraction) {
    return InputError(QuotedText(text) + " is not a whole number");
  }
  // Leading zeros are gone, so more digits than columns is beyond the most.
  if (digits.empty()) {
    digits.push_back('0');
  } else if (negative) {
    if (digits.size() + 1 > kSizeColumns) {
      return InputError(QuotedText(text) +
                        " is below -9,999,999, the least a size's 8 columns hold");
    }
    digits.insert(digits.begin(), '-');
  }
  if (digits.size() > kSizeColumns) {
    return InputError(QuotedText(text) + " is over 99,999,999, the most a size's 8 columns hold");
  }
  return std::string(kSizeColumns - digits.size(), ' ') + digits;
}

// YYYYMMDD as MM-DD-YY, the year by its last two digits; blank, and the
// zeros other writers give an empty date, stay blank.
Result<std::string> DateColumns(std::string_view raw) {
  std::string_view text = FieldValue(raw);
  if (text.empty() || text == "00000000") {
    return std::string(kDateColumns, ' ');
  }
  bool digits = text.size() == 8 &&
                std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  auto number = [&](std::size_t at, std::size_t count) {
    int value = 0;
    for (char c : text.substr(at, count)) {
      value = value * 10 + (c - '0');
    }
    return value;
  };
  if (!digits || !IsCalendarDay(number(0, 4), number(4, 2), number(6, 2))) {
    return InputError(QuotedText(text) + " is not a date of the form YYYYMMDD");
  }
  return std::string(text.substr(4, 2)) + "-" + std::string(text.substr(6, 2)) + "-" +
         std::string(text.substr(2, 2));
}

// Whether the offline flag marks the entry offline: a logical, or the
// text or digit other writers put in its place.
Result<bool> IsOffline(std::string_view raw) {
  std::string_view text = FieldValue(raw);
  if (text.empty()) {
    return false;
  }
  if (text.size() == 1 && std::string_view("TtYy1").find(text[0]) != std::string_view::npos) {
    return true;
  }
  if (text.size() == 1 && std::string_view("FfNn0?").find(text[0]) != std::string_view::npos) {
    return false;
  }
  return InputError(QuotedText(text) + " is not a logical value (T, F, Y, N, 1, 0 or ?)");
}

}  // namespace

// Every line is long enough for a continuation line's 74 columns, so the
// run reads back all its text.
static_assert(catalog::kExtendedColumn - 1 + catalog::kExtendedColumns <=
              catalog::kStandardLineLength);

CatalogWriter::CatalogWriter(const Definition& definition)
    : descriptionWidth_(definition.descriptionWidth),
      extendedLineCount_(definition.extendedLineCount),
      lineLength_(std::max(static_cast<int>(catalog::kStandardLineLength),
                           static_cast<int>(kColumnsBeforeDescription + kCodeColumns) +
                               definition.descriptionWidth)) {
  for (std::size_t row = 0; row < kFieldCount; ++row) {
    fieldNames_[row] = definition.fields[row].name;
  }
}

Error CatalogWriter::InField(int row, const Error& reason) const {
  return InputError("field " + fieldNames_[static_cast<std::size_t>(row)] + ": " + reason.text);
}

Result<CatalogLines> CatalogWriter::WriteEntry(const RecordFields& fields) const {
  std::string_view name = TrimSpacesAndNulsRight(fields[kNameRow]);
  std::string_view description = TrimSpacesAndNulsRight(fields[kDescriptionRow]);
  std::string_view code = TrimSpacesAndNulsRight(fields[kCodeRow]);
  auto width = static_cast<std::size_t>(descriptionWidth_);
  if (Status status = CheckText(name, kNameColumns, "a name"); !status.ok()) {
    return InField(kNameRow, status.error());
  }
  Result<std::string> size = SizeColumns(fields[kSizeRow]);
  if (!size.ok()) {
    return InField(kSizeRow, size.error());
  }
  Result<std::string> date = DateColumns(fields[kDateRow]);
  if (!date.ok()) {
    return InField(kDateRow, date.error());
  }
  if (Status status = CheckText(description, width, "the description"); !status.ok()) {
    return InField(kDescriptionRow, status.error());
  }
  if (Status status = CheckText(code, kCodeColumns, "a code"); !status.ok()) {
    return InField(kCodeRow, status.error());
  }
  Result<bool> offline = IsOffline(fields[kOfflineRow]);
  if (!offline.ok()) {
    return InField(kOfflineRow, offline.error());
  }
  // Columns between the description and the code, on a line made longer
  // than the description needs, stay blank.
  auto descriptionColumns =
      static_cast<std::size_t>(lineLength_) - kColumnsBeforeDescription - kCodeColumns;
  const std::string mainLine = Padded(name, kNameColumns) + "  " + *size + " " + *date + " " +
                               (*offline ? catalog::kOfflineMark : ' ') +
                               Padded(description, descriptionColumns) +
                               Padded(code, kCodeColumns) + "\r\n";
  // Read back by the run's own rules. Only the name can make either fail:
  // the size and date columns hold digits, "-" and blanks.
  if (IsContinuationLine(mainLine)) {
    return InField(kNameRow, InputError("blank in its first two columns, so the run would read "
                                        "the line as a continuation line"));
  }
  if (*offline && !HasOfflineMark(mainLine)) {
    return InField(kNameRow,
                   InputError("holds a \"*\", which would hide the offline mark from the run"));
  }

  int lastUsed = 0;
  for (int i = 0; i < kExtendedFields; ++i) {
    int row = kFirstExtendedRow + i;
    std::string_view text = TrimSpacesAndNulsRight(fields[static_cast<std::size_t>(row)]);
    if (text.empty()) {
      continue;
    }
    if (i >= extendedLineCount_) {
      return InField(row,
                     InputError("holds text, but the definition keeps " +
                                std::to_string(extendedLineCount_) + " extended lines per entry"));
    }
    Status status = CheckText(text, catalog::kExtendedColumns, "a continuation line");
    if (!status.ok()) {
      return InField(row, status.error());
    }
    lastUsed = i + 1;
  }

  // The run meets the lines from the bottom up: the line just above the
  // main line fills slot 1, the one above that slot 2.
  CatalogLines lines;
  auto textWidth = static_cast<std::size_t>(lineLength_) - (sizeof kLineStart - 1);
  for (int i = lastUsed; i >= 1; --i) {
    std::string_view text =
        TrimSpacesAndNulsRight(fields[static_cast<std::size_t>(kFirstExtendedRow + i - 1)]);
    lines.text += kLineStart + Padded(text, textWidth) + "\r\n";
  }
  lines.continuationLines = lastUsed;
  lines.text += mainLine;
  return lines;
}

std::string CatalogWriter::BlankLine() const {
  return std::string(static_cast<std::size_t>(lineLength_), ' ') + "\r\n";
}

}  // namespace talvern
