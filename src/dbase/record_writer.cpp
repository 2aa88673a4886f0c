#include "dbase/record_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "disk/dates.h"
#include "model/catalog_entry.h"

namespace talvern {

namespace {

constexpr int kExtendedWidth = 74;
constexpr int kSizeWidth = 9;

// Room for any number's text: the shortest exact form of a double takes
// at most 24 characters.
using NumberBuffer = char[32];

// A number as decimal text with no padding, in `text`: a whole number as its
// digits ("-0" for negative zero), anything else in its shortest exact form.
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
static_assert(kBlankExtendedLine.size() == kExtendedWidth);
constexpr std::string_view kBlankDate = "        ";

std::string TrimRight(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return std::string(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

}  // namespace

RecordWriter::RecordWriter(DbService& db, DbHandle handle, int extendedLineCount)
    : db_(db), handle_(handle), extendedLineCount_(extendedLineCount) {}

RecordWriter::Result RecordWriter::HandOver(CatalogEntry* entry, std::string* failure) {
  if (firstWrite_) {
    firstWrite_ = false;
    return Result::kNothingWritten;
  }
  if (!entry->found) {
    return Result::kNothingWritten;
  }

  // A size of a billion bytes or more cannot be right-aligned in nine
  // columns; refuse it before anything of the record is placed.
  NumberBuffer sizeDigits;
  std::string_view sizeText = NumberText(entry->size, sizeDigits);
  if (static_cast<int>(sizeText.size()) > kSizeWidth || std::fabs(entry->size) >= 1e9) {
    *failure = "Size of " + TrimRight(entry->name) + " does not fit the 9-digit size field";
    return Result::kFailed;
  }

  Place(1, 1, " ");
  Place(2, 12, entry->name);
  NumberBuffer field;
  Place(14, kSizeWidth, RightAligned(sizeText, kSizeWidth, field));
  // A date field holds eight digits of a real day or stays blank, the empty
  // date: readers refuse a field such as 19881345.
  if (IsStorableDateNumber(entry->dateNumber)) {
    NumberBuffer digits;
    Place(23, 8, RightAligned(NumberText(entry->dateNumber, digits), 8, field));
  } else {
    Place(23, 8, kBlankDate);
  }
  Place(31, 43, entry->description);
  Place(74, 3, entry->code);
  for (int i = 1; i <= extendedLineCount_; ++i) {
    std::string_view line;
    if (i <= static_cast<int>(entry->extendedLines.size())) {
      line = entry->extendedLines[i - 1];
    }
    Place(3 + kExtendedWidth * i, kExtendedWidth, line.empty() ? kBlankExtendedLine : line);
  }
  Place(kRecordLength, 1, std::string_view(&entry->offline, 1));

  DbFileInfo info;
  DbStatus status = db_.FileInfo(handle_, &info);
  if (status == DbStatus::kOk) {
    double recordNumber = 0;
    status = db_.WriteRecord(handle_, &recordNumber, buffer_);
  }
  if (status != DbStatus::kOk) {
    *failure = FailureMessage(status);
    return Result::kFailed;
  }

  entry->offline = 'T';
  return Result::kWritten;
}

void RecordWriter::Place(int position, int width, std::string_view value) {
  int room = kRecordLength - position + 1;
  int count = std::min({width, static_cast<int>(value.size()), room});
  if (count > 0) {
    std::memcpy(buffer_.data() + position - 1, value.data(), static_cast<std::size_t>(count));
  }
}

}  // namespace talvern
