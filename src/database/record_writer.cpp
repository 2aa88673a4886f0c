#include "database/record_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "disk/dates.h"
#include "model/catalog_entry.h"

namespace talvern {

namespace {

constexpr int kExtendedWidth = 74;
constexpr int kSizeWidth = 9;

// A number as decimal text with no padding: a whole number as its digits,
// anything else in its shortest exact form.
std::string NumberText(double value) {
  char text[64];
  if (value == std::floor(value) && std::fabs(value) < 1e17) {
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
  }
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string RightAligned(const std::string& text, int width) {
  int pad = std::max(0, width - static_cast<int>(text.size()));
  return std::string(pad, ' ') + text;
}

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
  std::string sizeText = NumberText(entry->size);
  if (static_cast<int>(sizeText.size()) > kSizeWidth || std::fabs(entry->size) >= 1e9) {
    *failure = "Size of " + TrimRight(entry->name) + " does not fit the 9-digit size field";
    return Result::kFailed;
  }

  Place(1, 1, " ");
  Place(2, 12, entry->name);
  Place(14, kSizeWidth, RightAligned(sizeText, kSizeWidth));
  // A date field holds eight digits of a real day or stays blank, the empty
  // date: readers refuse a field such as 19881345.
  if (IsStorableDateNumber(entry->dateNumber)) {
    Place(23, 8, RightAligned(NumberText(entry->dateNumber), 8));
  } else {
    Place(23, 8, std::string(8, ' '));
  }
  Place(31, 43, entry->description);
  Place(74, 3, entry->code);
  for (int i = 1; i <= extendedLineCount_; ++i) {
    const std::string& line =
        i <= static_cast<int>(entry->extendedLines.size()) ? entry->extendedLines[i - 1] : "";
    Place(3 + kExtendedWidth * i, kExtendedWidth,
          line.empty() ? std::string(kExtendedWidth, ' ') : line);
  }
  Place(kRecordLength, 1, std::string(1, entry->offline));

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
  knownNames_.push_back(entry->name);
  knownIndex_.insert(entry->name);
  return Result::kWritten;
}

bool RecordWriter::IsKnown(std::string_view name) const {
  return knownIndex_.count(std::string(name)) != 0;
}

void RecordWriter::Place(int position, int width, std::string_view value) {
  int room = kRecordLength - position + 1;
  int count = std::min({width, static_cast<int>(value.size()), room});
  if (count > 0) {
    buffer_.replace(position - 1, count, value.substr(0, count));
  }
}

}  // namespace talvern
