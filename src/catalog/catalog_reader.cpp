#include "catalog/catalog_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>

#include "base/stop_flag.h"
#include "catalog/number_reader.h"
#include "disk/dates.h"
#include "disk/file_access.h"
#include "disk/file_system.h"
#include "model/catalog_entry.h"

namespace talvern {

namespace {

constexpr char kBadRecordNumber[] = "Bad record number";
// Records are read in blocks of about this many bytes.
constexpr std::int64_t kBlockBytes = 64 * 1024;

// The catalog is checked in blocks of this size.
constexpr std::size_t kScanBlockSize = 1 << 20;
// The DOS end-of-file byte, which may end a text file.
constexpr char kEndOfFileByte = 0x1A;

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

// Checks the lines of a catalog as its blocks come, in file order.
class LineScan {
 public:
  explicit LineScan(const std::string& name) : name_(name) {}

  // The block of the file that starts at byte `at`.
  bool Take(std::string_view block, std::int64_t at, InputFault* fault) {
    for (std::size_t i = 0; i < block.size();) {
      const void* found = std::memchr(block.data() + i, '\n', block.size() - i);
      if (found == nullptr) {
        break;
      }
      std::size_t j = static_cast<std::size_t>(static_cast<const char*>(found) - block.data());
      std::int64_t end = at + static_cast<std::int64_t>(j);
      // A CR just before the LF belongs to the line end; any other CR is text.
      bool cr = end > lineStart_ && (j > 0 ? block[j - 1] : previous_) == '\r';
      std::int64_t length = end - lineStart_ - (cr ? 1 : 0);
      if (recordLength_ == 0) {
        lfOnly_ = !cr;
        if (length > INT_MAX - EndLength()) {
          return Fail(fault, kOverflowMessage, name_, 1, "the first line is too long");
        }
        recordLength_ = length + EndLength();
      } else if (length != TextLength() || cr == lfOnly_) {
        return BadLine(length, cr ? "CR LF" : "LF alone", fault);
      }
      lineStart_ = end + 1;
      i = j + 1;
    }
    previous_ = block.back();
    return true;
  }

  // After the last block, the file being `fileLength` bytes long.
  bool Finish(std::int64_t fileLength, CatalogLayout* layout, InputFault* fault) {
    if (fileLength == 0) {
      return Fail(fault, kInputPastEndMessage, name_, 1, "the catalog is empty");
    }
    if (recordLength_ == 0) {
      // No line end at all: one line as long as the file, ended as by CR LF.
      if (fileLength > INT_MAX - 2) {
        return Fail(fault, kOverflowMessage, name_, 1, "the first line is too long");
      }
      recordLength_ = fileLength + 2;
    } else {
      std::int64_t rest = fileLength - lineStart_;
      if (rest > 0 && previous_ == kEndOfFileByte && rest != TextLength()) {
        --rest;  // the end-of-file byte is no text
      }
      if (rest != 0 && rest != TextLength()) {
        return BadLine(rest, nullptr, fault);
      }
    }
    layout->recordLength = static_cast<int>(recordLength_);
    layout->lfOnly = lfOnly_;
    layout->recordCount = static_cast<std::int64_t>(
        RoundHalfEven(static_cast<double>(fileLength) / layout->recordLength));
    return true;
  }

  // The number of the line the scan stands in.
  int LineNumber() const {
    std::int64_t number = recordLength_ == 0 ? 1 : lineStart_ / recordLength_ + 1;
    return static_cast<int>(std::min<std::int64_t>(number, INT_MAX));
  }

 private:
  int EndLength() const { return lfOnly_ ? 1 : 2; }
  std::int64_t TextLength() const { return recordLength_ - EndLength(); }

  // The line at lineStart_ holds `length` characters and ends with `end`
  // (nullptr: the file ends without a line end).
  bool BadLine(std::int64_t length, const char* end, InputFault* fault) const {
    std::string reason;
    if (length != TextLength()) {
      reason = "expected " + std::to_string(TextLength()) + " characters, found " +
               std::to_string(length);
    } else {
      reason = std::string("the line ends with ") + end + ", the first line with " +
               (lfOnly_ ? "LF alone" : "CR LF");
    }
    return Fail(fault, kBadRecordLengthMessage, name_, LineNumber(), reason);
  }

  const std::string& name_;
  std::int64_t recordLength_ = 0;  // 0 until the first line end is met
  bool lfOnly_ = false;
  std::int64_t lineStart_ = 0;  // where the line being read begins
  char previous_ = 0;           // the last byte of the last block
};

}  // namespace

bool SizeCatalog(const FileSystem& files, const std::string& catalogName, CatalogLayout* layout,
                 InputFault* fault, StopFlag stop) {
  FileError error;
  int fd = OpenToRead(files.Resolve(catalogName), &error);
  if (fd < 0) {
    *fault = OpenFault(catalogName, error);
    return false;
  }
  LineScan scan(catalogName);
  std::string block;
  std::int64_t at = 0;
  bool ok = true;
  while (ok) {
    if (stop.raised()) {
      *fault = InputFault{};
      ok = false;
      break;
    }
    if (ReadAt(fd, kScanBlockSize, static_cast<off_t>(at), &block) != 0) {
      ok = Fail(fault, kDeviceErrorMessage, catalogName, scan.LineNumber());
      break;
    }
    if (block.empty()) {
      break;
    }
    ok = scan.Take(block, at, fault);
    at += static_cast<std::int64_t>(block.size());
  }
  ::close(fd);
  return ok && scan.Finish(at, layout, fault);
}

CatalogFile::~CatalogFile() {
  Close();
}

bool CatalogFile::Open(const FileSystem& files, const std::string& catalogName,
                       const CatalogLayout& layout, InputFault* fault) {
  Close();
  FileError error;
  fd_ = OpenToRead(files.Resolve(catalogName), &error);
  if (fd_ < 0) {
    *fault = OpenFault(catalogName, error);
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
  if (fd_ < 0 || length < 1 || number < 1 ||
      number > std::numeric_limits<std::int64_t>::max() / length) {
    return Fail(fault, kBadRecordNumber, name_, lineOf());
  }
  if (number < blockFirst_ || number >= blockFirst_ + blockCount_) {
    const std::int64_t perBlock = std::max<std::int64_t>(1, kBlockBytes / length);
    blockFirst_ = std::max<std::int64_t>(1, number - perBlock + 1);
    blockCount_ = number - blockFirst_ + 1;
    const auto size = static_cast<std::size_t>(blockCount_ * length);
    if (ReadAt(fd_, size, static_cast<off_t>((blockFirst_ - 1) * length), &block_) != 0) {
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
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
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
