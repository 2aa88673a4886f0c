#include "definition/definition_reader.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "base/number_reader.h"
#include "dbase/db_status.h"
#include "dbase/field_rules.h"
#include "files/file_access.h"
#include "files/file_system.h"
#include "files/input_fault.h"

namespace talvern {

namespace {

// The database is always made of the eleven fields the table begins with.
constexpr int kLeastFieldCount = static_cast<int>(kFieldCount);
constexpr int kMostExtendedLines = kExtendedFields;
constexpr int kDescriptionWidthLine = 3;
constexpr int kDefaultDescriptionLine = 4;
constexpr int kFieldCountLine = 7;

// "MESSAGE in TALVERN.DEF line N (REASON)".
Error Fault(std::string_view message, int line, std::string_view reason = "") {
  return InputFaultError(message, kDefinitionFileName, line, reason);
}

// A line end is CR LF or LF alone; a CR elsewhere is ordinary text.
bool LineEndAt(const std::string& text, std::size_t at) {
  if (at >= text.size()) {
    return false;
  }
  return text[at] == '\n' || (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n');
}

// The characters before the first space (a tab is no space); false when
// the line holds no space.
bool TextBeforeSpace(const std::string& line, std::string* value) {
  std::size_t space = line.find(' ');
  if (space == std::string::npos) {
    return false;
  }
  *value = line.substr(0, space);
  return true;
}

// Rounds (halves to even) into a 16-bit signed value; false when it does
// not fit.
bool ToInt16(double value, int* result) {
  double rounded = RoundHalfEven(value);
  if (!FitsInt16(rounded)) {
    return false;
  }
  *result = static_cast<int>(rounded);
  return true;
}

std::string OutOfRange(const char* what) {
  return std::string(what) + " must lie between -32768 and 32767";
}

// Why the database refuses entry `index` of the field table, in words;
// `sameName` is the earlier entry of its name, for kFieldNameUsed.
std::string FieldFaultReason(DbStatus status, const FieldSpec& field, bool defined,
                             std::size_t index, std::size_t sameName) {
  std::string letter = FieldTypeLetter(field.type);
  const std::string letters = defined ? "CNDL" : "CNDLM";
  switch (status) {
    case DbStatus::kBadFieldName:
      return "a field name is 1 to 10 letters, digits or _, not first a digit";
    case DbStatus::kBadFileType:
      return "a memo field needs a memo file, which this database does not have";
    case DbStatus::kFieldNameUsed:
      return "field " + std::to_string(sameName + 1) + " has that name already";
    case DbStatus::kBadRecordLength:
      return "the record holds " + std::to_string(kFieldWidths[index]) +
             " characters for this field";
    case DbStatus::kBadFieldLength:
      if (letter.size() != 1 || letters.find(letter[0]) == std::string::npos) {
        return std::string("the type must be one of the letters ") +
               (defined ? "C, N, D, L" : "C, N, D, L, M");
      }
      if (!defined) {
        return "a field is 1 to " + std::to_string(kMaxCharacterWidth) + " wide";
      }
      switch (letter[0]) {
        case 'N':
          return "an N field is 1 to " + std::to_string(kMaxNumericWidth) + " wide";
        case 'D':
          return "a D field is " + std::to_string(kDateFieldWidth) + " wide";
        case 'L':
          return "an L field is " + std::to_string(kLogicalFieldWidth) + " wide";
        default:
          return "a C field is 1 to " + std::to_string(kMaxCharacterWidth) + " wide";
      }
    default:
      return "";
  }
}

// Checks entry `index` (from 0) of the field table as soon as it is read,
// so a fault names its own line rather than one the misread table leads
// to. The first eleven become the database's fields: the database's own
// checks apply, and their widths must be those of the record layout. Any
// further entry is never used, yet must still look like a field (type
// letter C, N, D, L or M, width 1 to 254): a field count larger than the
// table then stops where the table runs out.
Status CheckFieldEntry(const Definition& definition, std::size_t index) {
  const FieldSpec& field = definition.fields[index];
  const bool defined = index < kFieldCount;
  DbStatus status = DbStatus::kOk;
  std::size_t sameName = index;
  if (defined) {
    status = CheckFieldAmong(definition.fields, index, &sameName);
    if (status == DbStatus::kOk && field.length != kFieldWidths[index]) {
      status = DbStatus::kBadRecordLength;
    }
  } else {
    std::string letter = FieldTypeLetter(field.type);
    if (letter.size() != 1 || std::string("CNDLM").find(letter[0]) == std::string::npos ||
        field.length < 1 || field.length > kMaxCharacterWidth) {
      status = DbStatus::kBadFieldLength;
    }
  }
  if (status == DbStatus::kOk) {
    return Status();
  }
  std::string entry = "field " + std::to_string(index + 1);
  if (!defined) {
    entry += " of the " + std::to_string(definition.fields.size()) + " that line " +
             std::to_string(kFieldCountLine) + " counts";
  }
  entry += ", " + field.name + "," + field.type + "," + std::to_string(field.length);
  std::string reason = FieldFaultReason(status, field, defined, index, sameName);
  if (!reason.empty()) {
    entry += ": " + reason;
  }
  return Fault(StatusText(status), definition.fieldLines[index], entry);
}

// A definition is a few lines long: a file over these sizes is some other
// file under the name, and is refused before it is held whole.
constexpr std::size_t kMostFileBytes = 1024 * 1024;
constexpr std::size_t kMostLineBytes = 64 * 1024;

// Reads the whole file, refusing one too large or with too long a line.
Status LoadFile(const FileSystem& files, std::string* text) {
  Result<std::filesystem::path> path = files.Resolve(kDefinitionFileName);
  if (!path.ok()) {
    return UnresolvedFaultError(kDefinitionFileName, path.error());
  }
  FileError error;
  int fd = OpenToRead(*path, &error);
  if (fd < 0) {
    return OpenFaultError(kDefinitionFileName, error);
  }
  // One byte more than may be there tells a file that is too large.
  int failed = ReadAt(fd, kMostFileBytes + 1, 0, text);
  ::close(fd);
  if (failed != 0) {
    return Fault(kDeviceErrorMessage, 0);
  }
  if (text->size() > kMostFileBytes) {
    text->clear();
    return Fault(kOverflowMessage, 0, "the file is larger than 1 MiB");
  }
  int line = 1;
  for (std::size_t start = 0; start < text->size(); ++line) {
    std::size_t end = std::min(text->find('\n', start), text->size());
    std::size_t length = end - start;
    if (end < text->size() && length > 0 && (*text)[end - 1] == '\r') {
      --length;
    }
    if (length > kMostLineBytes) {
      return Fault(kOverflowMessage, line, "the line is longer than 64 KiB");
    }
    start = end + 1;
  }
  return Status();
}

}  // namespace

DefinitionReader::DefinitionReader(const FileSystem& files) : files_(files) {}

Status DefinitionReader::ReadHeader(Definition* definition) {
  text_.clear();
  at_ = 0;
  line_ = 1;
  if (Status loaded = LoadFile(files_, &text_); !loaded.ok()) {
    return loaded;
  }

  // Each line is taken apart as soon as it is read, so the first faulty
  // line is the one reported; the line just read is line_ - 1.
  std::string line;
  auto pastEnd = [&](const char* what) {
    return Fault(kInputPastEndMessage, line_, std::string("the file ends before ") + what);
  };
  auto noSpace = [&](const char* what) {
    return Fault(kIllegalFunctionCallMessage, line_ - 1, std::string("no space after the ") + what);
  };
  auto overflow = [&](const char* what) {
    return Fault(kOverflowMessage, line_ - 1, OutOfRange(what));
  };

  if (!ReadLine(&line)) {
    return pastEnd("the catalog name");
  }
  if (!TextBeforeSpace(line, &definition->catalogName)) {
    return noSpace("catalog name");
  }
  if (!ReadLine(&line)) {
    return pastEnd("the default code");
  }
  if (!TextBeforeSpace(line, &definition->defaultCode)) {
    return noSpace("default code");
  }
  if (!ReadLine(&line)) {
    return pastEnd("the description width");
  }
  if (!ToInt16(ReadLeadingNumber(line), &definition->descriptionWidth)) {
    return overflow("the description width");
  }
  if (!ReadLine(&line)) {
    return pastEnd("the default description");
  }
  // The ">" closes the default description and is part of it; whatever
  // follows is commentary.
  std::size_t marker = line.find('>');
  definition->defaultDescription = marker == std::string::npos ? "" : line.substr(0, marker + 1);
  if (!ReadLine(&line)) {
    return pastEnd("the extended-line count");
  }
  if (!ToInt16(ReadLeadingNumber(line), &definition->extendedLineCount)) {
    return overflow("the extended-line count");
  }
  if (definition->extendedLineCount < 0 || definition->extendedLineCount > kMostExtendedLines) {
    return Fault(kIllegalFunctionCallMessage, line_ - 1,
                 "the extended-line count must be 0 to 5, not " +
                     std::to_string(definition->extendedLineCount));
  }
  if (!ReadLine(&line)) {
    return pastEnd("the database name");
  }
  if (!TextBeforeSpace(line, &definition->databaseName)) {
    return noSpace("database name");
  }
  if (!ReadLine(&line)) {
    return pastEnd("the field count");
  }
  definition->fieldCount = ReadLeadingNumber(line);
  int fieldCount = 0;
  if (!ToInt16(definition->fieldCount, &fieldCount)) {
    return overflow("the field count");
  }
  if (fieldCount < kLeastFieldCount) {
    return Fault(kIllegalFunctionCallMessage, line_ - 1,
                 "the field table needs " + std::to_string(kLeastFieldCount) + " entries, not " +
                     std::to_string(fieldCount));
  }
  return Status();
}

Status DefinitionReader::ReadTables(Definition* definition) {
  const int fieldCount = static_cast<int>(RoundHalfEven(definition->fieldCount));
  definition->fields.assign(static_cast<std::size_t>(std::max(fieldCount, 0)), FieldSpec{});
  definition->fieldLines.assign(definition->fields.size(), 0);
  for (int i = 0; i < fieldCount; ++i) {
    FieldSpec& field = definition->fields[static_cast<std::size_t>(i)];
    std::string where = "field " + std::to_string(i + 1) + " of the field table";
    definition->fieldLines[static_cast<std::size_t>(i)] = line_;
    if (!ReadTextItem(&field.name) || !ReadTextItem(&field.type)) {
      return Fault(kInputPastEndMessage, line_, "the file ends inside " + where);
    }
    int lengthLine = line_;
    double length = 0;
    if (!ReadNumberItem(&length)) {
      return Fault(kInputPastEndMessage, line_, "the file ends inside " + where);
    }
    if (!ToInt16(length, &field.length)) {
      return Fault(kOverflowMessage, lengthLine, OutOfRange(("the length of " + where).c_str()));
    }
    if (Status checked = CheckFieldEntry(*definition, static_cast<std::size_t>(i)); !checked.ok()) {
      return checked;
    }
  }

  // The count is read as a whole line from where the last length ended:
  // normally the next line, since the length's line end was consumed.
  int countLine = line_;
  std::string line;
  if (!ReadLine(&line)) {
    return Fault(kInputPastEndMessage, countLine, "the file ends before the search-list count");
  }
  int searchCount = 0;
  if (!ToInt16(ReadLeadingNumber(line), &searchCount)) {
    return Fault(kOverflowMessage, countLine, OutOfRange("the search-list count"));
  }
  if (searchCount < 0) {
    return Fault(kIllegalFunctionCallMessage, countLine,
                 "the search-list count must not be negative");
  }
  definition->searchList.assign(static_cast<std::size_t>(searchCount), std::string());
  definition->searchListLines.assign(definition->searchList.size(), 0);
  for (int i = 0; i < searchCount; ++i) {
    definition->searchListLines[static_cast<std::size_t>(i)] = line_;
    if (!ReadTextItem(&definition->searchList[static_cast<std::size_t>(i)])) {
      return Fault(
          kInputPastEndMessage, line_,
          "the file ends before directory " + std::to_string(i + 1) + " of the search list");
    }
  }

  std::size_t length = definition->defaultDescription.size();
  if (definition->descriptionWidth < 0 ||
      length > static_cast<std::size_t>(definition->descriptionWidth)) {
    // The width is line 3's: a line that does not begin with a number
    // ("x43") reads as 0, so the message points there too.
    return Fault(kIllegalFunctionCallMessage, kDefaultDescriptionLine,
                 "the default description is longer than the description width of " +
                     std::to_string(definition->descriptionWidth) + " that line " +
                     std::to_string(kDescriptionWidthLine) + " gives");
  }
  definition->defaultDescription.append(
      static_cast<std::size_t>(definition->descriptionWidth) - length, ' ');
  return Status();
}

bool DefinitionReader::ReadLine(std::string* line) {
  if (at_ >= text_.size()) {
    return false;
  }
  std::size_t newline = text_.find('\n', at_);
  std::size_t stop = newline == std::string::npos ? text_.size() : newline;
  std::size_t textEnd = stop;
  if (newline != std::string::npos && stop > at_ && text_[stop - 1] == '\r') {
    --textEnd;
  }
  *line = text_.substr(at_, textEnd - at_);
  at_ = newline == std::string::npos ? text_.size() : newline + 1;
  ++line_;
  return true;
}

bool DefinitionReader::ReadTextItem(std::string* value) {
  while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) {
    ++at_;
  }
  if (at_ >= text_.size()) {
    return false;
  }
  if (text_[at_] == '"') {
    // Runs to the next quote, over commas and line ends alike; a missing
    // closing quote ends the item at the end of the file.
    std::size_t close = text_.find('"', at_ + 1);
    std::size_t stop = close == std::string::npos ? text_.size() : close;
    *value = text_.substr(at_ + 1, stop - at_ - 1);
    line_ += static_cast<int>(std::count(value->begin(), value->end(), '\n'));
    at_ = close == std::string::npos ? text_.size() : close + 1;
    FinishItem();
    return true;
  }
  std::size_t stop = at_;
  while (stop < text_.size() && text_[stop] != ',' && !LineEndAt(text_, stop)) {
    ++stop;
  }
  std::size_t last = stop;
  while (last > at_ && text_[last - 1] == ' ') {
    --last;
  }
  *value = text_.substr(at_, last - at_);
  at_ = stop;
  if (at_ < text_.size() && text_[at_] == ',') {
    ++at_;
  } else {
    ConsumeLineEnd();
  }
  return true;
}

bool DefinitionReader::ReadNumberItem(double* value) {
  while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) {
    ++at_;
  }
  if (at_ >= text_.size()) {
    return false;
  }
  std::size_t used = 0;
  *value = ReadNumberToken(std::string_view(text_).substr(at_), &used);
  at_ += used;
  FinishItem();
  return true;
}

bool DefinitionReader::AtLineEnd() const {
  return LineEndAt(text_, at_);
}

void DefinitionReader::ConsumeLineEnd() {
  if (at_ < text_.size() && text_[at_] == '\r' && AtLineEnd()) {
    ++at_;
  }
  if (at_ < text_.size() && text_[at_] == '\n') {
    ++at_;
  }
  ++line_;
}

void DefinitionReader::FinishItem() {
  while (at_ < text_.size() && text_[at_] == ' ') {
    ++at_;
  }
  if (at_ < text_.size() && text_[at_] == ',') {
    ++at_;
  } else if (at_ >= text_.size() || AtLineEnd()) {
    ConsumeLineEnd();
  }
  // Anything else stays where it is and begins the next item.
}

}  // namespace talvern
