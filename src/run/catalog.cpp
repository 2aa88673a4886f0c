#include "run/catalog.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <limits>

#include "disk/dates.h"
#include "disk/file_access.h"
#include "disk/file_system.h"
#include "model/catalog_entry.h"
#include "run/number_reader.h"

namespace talvern {

namespace {

constexpr char kBadRecordNumber[] = "Bad record number";
// Records are read in blocks of about this many bytes.
constexpr std::int64_t kBlockBytes = 64 * 1024;

constexpr std::size_t kNameColumns = 12;
constexpr std::size_t kSizeColumn = 15;
constexpr std::size_t kSizeColumns = 8;
constexpr std::size_t kDateColumn = 24;
constexpr std::size_t kDateColumns = 8;
constexpr std::size_t kOfflineColumn = 33;
constexpr std::size_t kDescriptionColumn = 34;
constexpr std::size_t kCodeColumns = 3;
constexpr std::size_t kExtendedColumn = 3;
constexpr std::size_t kExtendedColumns = 74;

bool Fail(InputFault* fault, const char* message, const std::string& file, int line,
          std::string reason = "") {
  *fault = InputFault{message, file, line, std::move(reason)};
  return false;
}

// Opens the catalog for reading bytes, or fills *fault.
std::FILE* OpenCatalog(const FileSystem& files, const std::string& catalogName, InputFault* fault) {
  FileError error;
  int fd = OpenToRead(files.Resolve(catalogName), &error);
  std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "rb");
  if (fd >= 0 && file == nullptr) {
    error = DescribeFileError(errno, FileOperation::kOpen);
    ::close(fd);
  }
  if (file == nullptr) {
    *fault = OpenFault(catalogName, error);
  }
  return file;
}

// The line text of a record: the record without the line end the layout
// gives it. A record handed over short is taken as all line text.
std::string_view LineText(std::string_view record, const CatalogLayout& layout) {
  int endLength = layout.lfOnly ? 1 : 2;
  std::size_t length = static_cast<std::size_t>(std::max(layout.recordLength - endLength, 0));
  return record.substr(0, std::min(length, record.size()));
}

// Up to `count` columns from column `first` of `line`: fewer, or none, where
// the line ends sooner.
std::string_view ColumnsPresent(std::string_view line, std::size_t first, std::size_t count) {
  return first - 1 < line.size() ? line.substr(first - 1, count) : std::string_view();
}

// Puts `count` columns from column `first` of `line` into *text; columns
// past its end are spaces.
void CopyColumns(std::string_view line, std::size_t first, std::size_t count, std::string* text) {
  text->assign(count, ' ');
  std::string_view present = ColumnsPresent(line, first, count);
  text->replace(0, present.size(), present);
}

// The number in two columns; a column past the line's end is a blank, which
// the reading skips anyway.
int ReadDatePart(std::string_view line, std::size_t first) {
  // Two columns hold at most a two-digit value, so the cast is safe.
  return static_cast<int>(RoundHalfEven(ReadLeadingNumber(ColumnsPresent(line, first, 2))));
}

}  // namespace

bool SizeCatalog(const FileSystem& files, const std::string& catalogName, CatalogLayout* layout,
                 InputFault* fault) {
  std::FILE* file = OpenCatalog(files, catalogName, fault);
  if (file == nullptr) {
    return false;
  }

  // Only the first line's length matters, so it is counted, not kept: a
  // catalog without any line end is one line as long as the file.
  std::int64_t lineLength = 0;
  bool sawAnything = false;
  bool previousWasCr = false;
  int endLength = 2;
  bool lfOnly = false;
  int c = 0;
  while ((c = std::fgetc(file)) != EOF) {
    sawAnything = true;
    if (c == '\n') {
      if (previousWasCr) {
        --lineLength;
      } else {
        endLength = 1;
        lfOnly = true;
      }
      break;
    }
    ++lineLength;
    previousWasCr = c == '\r';
  }
  bool readFailed = std::ferror(file) != 0;
  std::int64_t fileLength = -1;
  if (!readFailed && std::fseek(file, 0, SEEK_END) == 0) {
    fileLength = ftello(file);
  }
  std::fclose(file);

  if (readFailed || fileLength < 0) {
    return Fail(fault, kDeviceErrorMessage, catalogName, 1);
  }
  if (!sawAnything) {
    return Fail(fault, kInputPastEndMessage, catalogName, 1, "the catalog is empty");
  }
  if (lineLength > INT_MAX - endLength) {
    return Fail(fault, kOverflowMessage, catalogName, 1, "the first line is too long");
  }
  layout->recordLength = static_cast<int>(lineLength) + endLength;
  layout->lfOnly = lfOnly;
  layout->recordCount = static_cast<std::int64_t>(
      RoundHalfEven(static_cast<double>(fileLength) / layout->recordLength));
  return true;
}

CatalogFile::~CatalogFile() {
  Close();
}

bool CatalogFile::Open(const FileSystem& files, const std::string& catalogName,
                       const CatalogLayout& layout, InputFault* fault) {
  Close();
  file_ = OpenCatalog(files, catalogName, fault);
  if (file_ == nullptr) {
    return false;
  }
  name_ = catalogName;
  layout_ = layout;
  return true;
}

bool CatalogFile::ReadRecord(std::int64_t number, std::string_view* record, InputFault* fault) {
  auto lineOf = [&] {
    return static_cast<int>(std::clamp<std::int64_t>(number, 0, std::numeric_limits<int>::max()));
  };
  const std::int64_t length = layout_.recordLength;
  if (file_ == nullptr || length < 1 || number < 1 ||
      number > std::numeric_limits<std::int64_t>::max() / length) {
    return Fail(fault, kBadRecordNumber, name_, lineOf());
  }
  if (number < blockFirst_ || number >= blockFirst_ + blockCount_) {
    const std::int64_t perBlock = std::max<std::int64_t>(1, kBlockBytes / length);
    blockFirst_ = std::max<std::int64_t>(1, number - perBlock + 1);
    blockCount_ = number - blockFirst_ + 1;
    const auto size = static_cast<std::size_t>(blockCount_ * length);
    if (ReadAt(::fileno(file_), size, static_cast<off_t>((blockFirst_ - 1) * length), &block_) !=
        0) {
      blockCount_ = 0;
      return Fail(fault, kDeviceErrorMessage, name_, lineOf());
    }
    // Bytes past the end of the file read as spaces: a zero byte in a text
    // field is read differently by different database readers.
    block_.resize(size, ' ');
  }
  *record = std::string_view(block_).substr(
      static_cast<std::size_t>((number - blockFirst_) * length), static_cast<std::size_t>(length));
  return true;
}

void CatalogFile::Close() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  blockFirst_ = 0;
  blockCount_ = 0;
}

bool IsContinuationLine(std::string_view record) {
  return record.size() >= 2 && record[0] == ' ' && record[1] == ' ';
}

bool HasOfflineMark(std::string_view record) {
  return record.find('*') == kOfflineColumn - 1;
}

std::string_view ExtendedLineOf(std::string_view record, const CatalogLayout& layout) {
  std::string_view line = LineText(record, layout);
  if (line.size() < kExtendedColumn) {
    return "";
  }
  return line.substr(kExtendedColumn - 1, kExtendedColumns);
}

void ParseMainLine(std::string_view record, const CatalogLayout& layout, int descriptionWidth,
                   CatalogEntry* entry) {
  std::string_view line = LineText(record, layout);
  CopyColumns(line, 1, kNameColumns, &entry->name);
  UpperCaseInPlace(&entry->name);
  entry->size = ReadLeadingNumber(ColumnsPresent(line, kSizeColumn, kSizeColumns));
  CopyColumns(line, kDateColumn, kDateColumns, &entry->dateText);
  entry->month = ReadDatePart(line, kDateColumn);
  entry->day = ReadDatePart(line, kDateColumn + 3);
  entry->year = ReadDatePart(line, kDateColumn + 6);
  entry->catalogDate = PackDate(entry->month, entry->day, entry->year);
  // Taken from the line text only, so a line shorter than the description
  // gives a shorter text and never the line end.
  entry->description.clear();
  if (descriptionWidth > 0 && line.size() >= kDescriptionColumn) {
    entry->description.assign(
        line.substr(kDescriptionColumn - 1, static_cast<std::size_t>(descriptionWidth)));
  }
  // The last three columns of the line; a line shorter than that gives what
  // it has, filled out with spaces.
  std::size_t codeStart = line.size() > kCodeColumns ? line.size() - kCodeColumns : 0;
  CopyColumns(line, codeStart + 1, kCodeColumns, &entry->code);
}

}  // namespace talvern
