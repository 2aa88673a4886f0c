#include "catalog/catalog_writer.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "disk/dates.h"

namespace talvern {

namespace {

constexpr int kNameColumns = 12;
constexpr int kSizeColumns = 8;
constexpr int kCodeColumns = 3;
constexpr int kExtendedColumns = 74;
// Columns 1 to 33: name, two blanks, size, blank, date, blank, offline mark.
constexpr int kColumnsBeforeDescription = 33;

bool IsBlank(char c) {
  return c == ' ' || c == '\0';
}

// Without its trailing blanks (spaces, or the zero bytes some writers pad
// with).
std::string_view TrimRight(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) {
    --end;
  }
  return text.substr(0, end);
}

std::string_view Trim(std::string_view text) {
  text = TrimRight(text);
  std::size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) {
    ++start;
  }
  return text.substr(start);
}

std::string Padded(std::string_view text, int width) {
  std::string padded(text);
  padded.append(static_cast<std::size_t>(std::max(0, width - static_cast<int>(text.size()))), ' ');
  return padded;
}

// The value in quotes for a message, bytes outside printable ASCII as \xNN.
std::string Quoted(std::string_view value) {
  std::string text = "\"";
  for (char c : value) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      text += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      text += escaped;
    }
  }
  return text + "\"";
}

bool Fail(FieldFault* fault, int row, std::string reason) {
  *fault = FieldFault{row, std::move(reason)};
  return false;
}

// Refuses text longer than its columns, or holding a line end, which would
// split the catalog's fixed-length lines.
bool CheckText(std::string_view text, int columns, const char* what, int row, FieldFault* fault) {
  if (text.find_first_of("\r\n") != std::string_view::npos) {
    return Fail(fault, row, "holds a line end (CR or LF)");
  }
  if (static_cast<int>(text.size()) > columns) {
    return Fail(fault, row,
                std::to_string(text.size()) + " characters, more than the " +
                    std::to_string(columns) + " columns of " + what);
  }
  return true;
}

// A size as the catalog writes it, right-aligned in eight columns; blank
// stays blank. Accepts what a number field holds: blanks around, a sign,
// a point with zeros after it ("123.00").
bool SizeColumns(std::string_view raw, std::string* columns, FieldFault* fault) {
  std::string_view text = Trim(raw);
  if (text.empty()) {
    *columns = std::string(kSizeColumns, ' ');
    return true;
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
    return Fail(fault, kSizeRow, Quoted(text) + " is not a number");
  }
  if (negative && (!digits.empty() || fraction)) {
    return Fail(fault, kSizeRow, Quoted(text) + " is negative");
  }
  if (fraction) {
    return Fail(fault, kSizeRow, Quoted(text) + " is not a whole number");
  }
  // Leading zeros are gone, so more than eight digits is over the most.
  if (digits.size() > static_cast<std::size_t>(kSizeColumns)) {
    return Fail(fault, kSizeRow,
                Quoted(text) + " is over 99,999,999, the most a size's 8 columns hold");
  }
  if (digits.empty()) {
    digits.push_back('0');
  }
  columns->assign(kSizeColumns - digits.size(), ' ');
  columns->append(digits);
  return true;
}

// YYYYMMDD as MM-DD-YY, the year by its last two digits; blank stays
// blank.
bool DateColumns(std::string_view raw, std::string* columns, FieldFault* fault) {
  std::string_view text = Trim(raw);
  if (text.empty()) {
    *columns = "        ";
    return true;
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
    return Fail(fault, kDateRow, Quoted(text) + " is not a date of the form YYYYMMDD");
  }
  *columns = std::string(text.substr(4, 2)) + "-" + std::string(text.substr(6, 2)) + "-" +
             std::string(text.substr(2, 2));
  return true;
}

bool IsOffline(std::string_view raw, bool* offline, FieldFault* fault) {
  std::string_view text = Trim(raw);
  if (text.empty()) {
    *offline = false;
    return true;
  }
  if (text.size() == 1 && std::string_view("TtYy").find(text[0]) != std::string_view::npos) {
    *offline = true;
    return true;
  }
  if (text.size() == 1 && std::string_view("FfNn?").find(text[0]) != std::string_view::npos) {
    *offline = false;
    return true;
  }
  return Fail(fault, kOfflineRow, Quoted(text) + " is not a logical value (T, F, Y, N or ?)");
}

}  // namespace

CatalogWriter::CatalogWriter(int descriptionWidth, int extendedLineCount)
    : descriptionWidth_(descriptionWidth),
      extendedLineCount_(extendedLineCount),
      lineLength_(kColumnsBeforeDescription + descriptionWidth + kCodeColumns),
      extendedColumns_(std::min(kExtendedColumns, lineLength_ - 2)) {}

bool CatalogWriter::WriteEntry(const RecordFields& fields, std::string* lines,
                               int* continuationLines, FieldFault* fault) const {
  std::string_view name = TrimRight(fields.name);
  std::string_view description = TrimRight(fields.description);
  std::string_view code = TrimRight(fields.code);
  std::string size;
  std::string date;
  bool offline = false;
  if (!CheckText(name, kNameColumns, "a name", kNameRow, fault) ||
      !SizeColumns(fields.size, &size, fault) || !DateColumns(fields.date, &date, fault) ||
      !CheckText(description, descriptionWidth_, "the description", kDescriptionRow, fault) ||
      !CheckText(code, kCodeColumns, "a code", kCodeRow, fault) ||
      !IsOffline(fields.offline, &offline, fault)) {
    return false;
  }
  std::string nameColumns = Padded(name, kNameColumns);
  if (nameColumns[0] == ' ' && nameColumns[1] == ' ') {
    return Fail(fault, kNameRow,
                "blank in its first two columns, so the run would read the line as a "
                "continuation line");
  }
  // The run takes a line as offline when its first "*" stands in column 33.
  if (offline && name.find('*') != std::string_view::npos) {
    return Fail(fault, kNameRow, "holds a \"*\", which would hide the offline mark from the run");
  }

  int lastUsed = 0;
  for (int i = 0; i < static_cast<int>(fields.extendedLines.size()); ++i) {
    std::string_view text = TrimRight(fields.extendedLines[i]);
    if (text.empty()) {
      continue;
    }
    if (i >= extendedLineCount_) {
      return Fail(fault, kFirstExtendedRow + i,
                  "holds text, but the definition keeps " + std::to_string(extendedLineCount_) +
                      " extended lines per entry");
    }
    if (!CheckText(text, extendedColumns_, "a continuation line", kFirstExtendedRow + i, fault)) {
      return false;
    }
    lastUsed = i + 1;
  }

  // The run meets the lines from the bottom up: the line just above the
  // main line fills slot 1, the one above that slot 2.
  for (int i = lastUsed; i >= 1; --i) {
    *lines += "  " + Padded(TrimRight(fields.extendedLines[i - 1]), lineLength_ - 2) + "\r\n";
  }
  *continuationLines = lastUsed;
  *lines += nameColumns + "  " + size + " " + date + " " + (offline ? "*" : " ") +
            Padded(description, descriptionWidth_) + Padded(code, kCodeColumns) + "\r\n";
  return true;
}

std::string CatalogWriter::BlankLine() const {
  return std::string(static_cast<std::size_t>(lineLength_), ' ') + "\r\n";
}

}  // namespace talvern
