#include "catalog/catalog_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>

#include "base/number_reader.h"
#include "base/text.h"
#include "catalog/catalog_columns.h"
#include "catalog/catalog_dates.h"
#include "files/file_access.h"
#include "files/file_system.h"
#include "files/input_fault.h"
#include "model/catalog_entry.h"
#include "model/definition.h"

namespace talvern {

using namespace catalog;

namespace {

constexpr char kBadRecordNumber[] = "Bad record number";
// Records are read in blocks of about this many bytes.
constexpr std::int64_t kBlockBytes = 64 * 1024;

// The catalog is checked in blocks of this size when a line is bad.
constexpr std::size_t kScanBlockSize = 1 << 20;
// The DOS end-of-file byte, which may end a text file.
constexpr char kEndOfFileByte = 0x1A;

// The line text of a record: the record without the line end the layout
// gives it.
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

// `count` columns from column `first` of `line` into *text; columns past
// its end are spaces.
template <std::size_t count>
void SetColumns(std::string_view line, std::size_t first, std::string* text) {
  std::string_view present = ColumnsPresent(line, first, count);
  // A text read into again has its length already: copied over, nothing
  // built anew, and in the common case of a line that holds every column,
  // by a copy of a length known at compile time.
  if (present.size() == count && text->size() == count) {
    std::memcpy(text->data(), present.data(), count);
    return;
  }
  text->resize(count);
  if (!present.empty()) {
    std::memcpy(text->data(), present.data(), present.size());
  }
  std::memset(text->data() + present.size(), ' ', count - present.size());
}

// *text becomes `value`, its buffer kept: one copy, nothing filled first.
void SetText(std::string_view value, std::string* text) {
  text->assign(value);
}

// The records a file of `fileLength` bytes is taken to hold: its length over
// the record length, rounded half to even, so a last line without its line
// end still counts.
std::int64_t RecordCountOf(std::int64_t fileLength, int recordLength) {
  return static_cast<std::int64_t>(RoundHalfEven(static_cast<double>(fileLength) / recordLength));
}

// Checks the lines of a catalog as its blocks come, in file order: each as
// long as the first and ended alike; after the last line end nothing, or
// one line of that length without its end, either maybe followed by an
// end-of-file byte. The one check of a line's shape, whether from the
// start of the file or from a record of a known layout on.
class LineScan {
 public:
  // From the start of the file, the first line end setting the layout.
  explicit LineScan(const std::string& name) : name_(name) {}
  // From byte `at`, where a record of `layout` begins.
  LineScan(const std::string& name, const CatalogLayout& layout, std::int64_t at)
      : name_(name), recordLength_(layout.recordLength), lfOnly_(layout.lfOnly), lineStart_(at) {}

  // The block of the file that starts at byte `at`, just after the last
  // one taken.
  Status Take(std::string_view block, std::int64_t at) {
    const char* const first = block.data();
    const char* const last = first + block.size();
    // Where the line being read begins, from the block's start: below 0
    // when it began in a block before.
    std::int64_t start = lineStart_ - at;
    for (const char* from = first;;) {
      const auto* lf = static_cast<const char*>(std::memchr(from, '\n', last - from));
      if (lf == nullptr) {
        break;
      }
      const std::int64_t j = lf - first;
      // A CR just before the LF belongs to the line end; any other CR is text.
      const bool cr = j > start && (lf > first ? lf[-1] : previous_) == '\r';
      // A line as long as the first and ended alike has its LF here.
      if (j != start + recordLength_ - 1 || cr == lfOnly_) [[unlikely]] {
        lineStart_ = at + start;
        if (Status status = TakeOtherLine(j - start - (cr ? 1 : 0), cr); !status.ok()) {
          return status;
        }
      }
      start = j + 1;
      from = lf + 1;
    }
    lineStart_ = at + start;
    if (!block.empty()) {
      previous_ = block.back();
    }
    return Status();
  }

  // Whether the last line end taken is the byte before `at`.
  bool LineEndsBefore(std::int64_t at) const { return lineStart_ == at; }

  // After the last block, the file being `fileLength` bytes long.
  Status Finish(std::int64_t fileLength, CatalogLayout* layout) {
    if (fileLength == 0) {
      return InputFaultError(kInputPastEndMessage, name_, 1, "the catalog is empty");
    }
    if (recordLength_ == 0) {
      // No line end at all: one line as long as the file, ended as by CR LF.
      if (fileLength > INT_MAX - 2) {
        return InputFaultError(kOverflowMessage, name_, 1, "the first line is too long");
      }
      recordLength_ = fileLength + 2;
    } else {
      std::int64_t rest = fileLength - lineStart_;
      if (rest > 0 && previous_ == kEndOfFileByte && rest != TextLength()) {
        --rest;  // the end-of-file byte is no text
      }
      if (rest != 0 && rest != TextLength()) {
        return BadLine(rest, nullptr);
      }
    }
    layout->recordLength = static_cast<int>(recordLength_);
    layout->lfOnly = lfOnly_;
    layout->recordCount = RecordCountOf(fileLength, layout->recordLength);
    return Status();
  }

  // Whether the first line end has been met, which sets the layout.
  bool HasLayout() const { return recordLength_ != 0; }
  int recordLength() const { return static_cast<int>(recordLength_); }
  bool lfOnly() const { return lfOnly_; }

  // The number of the line the scan stands in.
  int LineNumber() const {
    std::int64_t number = recordLength_ == 0 ? 1 : lineStart_ / recordLength_ + 1;
    return static_cast<int>(std::min<std::int64_t>(number, INT_MAX));
  }

 private:
  int EndLength() const { return lfOnly_ ? 1 : 2; }
  std::int64_t TextLength() const { return recordLength_ - EndLength(); }

  // The line at lineStart_, of `length` characters and ended by CR LF
  // when `cr` is set, is not as long as the first or ends otherwise: it is
  // the first, which sets the layout, or a bad one.
  Status TakeOtherLine(std::int64_t length, bool cr) {
    if (recordLength_ != 0) {
      return BadLine(length, cr ? "CR LF" : "LF alone");
    }
    lfOnly_ = !cr;
    if (length > INT_MAX - EndLength()) {
      return InputFaultError(kOverflowMessage, name_, 1, "the first line is too long");
    }
    recordLength_ = length + EndLength();
    return Status();
  }

  // The line at lineStart_ holds `length` characters and ends with `end`
  // (nullptr: the file ends without a line end).
  Error BadLine(std::int64_t length, const char* end) const {
    std::string reason;
    if (length != TextLength()) {
      reason = "expected " + std::to_string(TextLength()) + " characters, found " +
               std::to_string(length);
    } else {
      reason = std::string("the line ends with ") + end + ", the first line with " +
               (lfOnly_ ? "LF alone" : "CR LF");
    }
    return InputFaultError(kBadRecordLengthMessage, name_, LineNumber(), reason);
  }

  const std::string& name_;
  std::int64_t recordLength_ = 0;  // 0 until the first line end is met
  bool lfOnly_ = false;
  std::int64_t lineStart_ = 0;  // where the line being read begins
  char previous_ = 0;           // the last byte of the last block
};

// Whether `records`, whole records of `layout` from byte `at` of the file
// on, each end with their line end.
bool WholeRecordsGood(const std::string& name, std::string_view records,
                      const CatalogLayout& layout, std::int64_t at) {
  LineScan scan(name, layout, at);
  return scan.Take(records, at).ok() &&
         scan.LineEndsBefore(at + static_cast<std::int64_t>(records.size()));
}

// Whether `rest`, what follows the whole records of `layout` from byte `at`
// on, is as a catalog may end.
bool RestGood(const std::string& name, std::string_view rest, const CatalogLayout& layout,
              std::int64_t at) {
  if (rest.empty()) {
    return true;
  }
  LineScan scan(name, layout, at);
  CatalogLayout same;
  return scan.Take(rest, at).ok() &&
         scan.Finish(at + static_cast<std::int64_t>(rest.size()), &same).ok();
}

}  // namespace

CatalogReader::~CatalogReader() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

Status CatalogReader::Open(const FileSystem& files, const Definition& definition, StopFlag stop) {
  name_ = definition.catalogName;
  descriptionWidth_ = definition.descriptionWidth;
  extendedLineCount_ = definition.extendedLineCount;
  stop_ = stop;
  Result<std::filesystem::path> path = files.Resolve(name_);
  if (!path.ok()) {
    return UnresolvedFaultError(name_, path.error());
  }
  FileError error;
  fd_ = OpenToRead(*path, &error);
  if (fd_ < 0) {
    return OpenFaultError(name_, error);
  }
  struct stat facts {};
  if (::fstat(fd_, &facts) != 0) {
    return InputFaultError(kDeviceErrorMessage, name_, 1);
  }
  // The first line sets the layout. The lines after it are checked as the
  // pass reads their blocks; only when one is bad is the file read from
  // its start, to name the first bad line.
  LineScan scan(name_);
  std::int64_t at = 0;
  bool whole = false;  // the scan has met the end of the file
  while (!scan.HasLayout() && !whole) {
    if (stop_.raised()) {
      return StoppedError(stop_.signal());
    }
    if (ReadAt(fd_, static_cast<std::size_t>(kBlockBytes), static_cast<off_t>(at), &block_) != 0) {
      return InputFaultError(kDeviceErrorMessage, name_, scan.LineNumber());
    }
    whole = block_.size() < static_cast<std::size_t>(kBlockBytes);
    if (!block_.empty()) {
      if (Status status = scan.Take(block_, at); !status.ok()) {
        return status;
      }
    }
    at += static_cast<std::int64_t>(block_.size());
  }
  block_.clear();
  if (whole) {
    checked_ = true;
    if (Status status = scan.Finish(at, &layout_); !status.ok()) {
      return status;
    }
  } else {
    const std::int64_t fileLength = facts.st_size;
    layout_.recordLength = scan.recordLength();
    layout_.lfOnly = scan.lfOnly();
    layout_.recordCount = RecordCountOf(fileLength, layout_.recordLength);
    wholeRecords_ = fileLength / layout_.recordLength;
    std::string rest;
    const std::int64_t restStart = wholeRecords_ * layout_.recordLength;
    if (ReadAt(fd_, static_cast<std::size_t>(fileLength - restStart), static_cast<off_t>(restStart),
               &rest) != 0) {
      return InputFaultError(kDeviceErrorMessage, name_, scan.LineNumber());
    }
    if (!RestGood(name_, rest, layout_, restStart)) {
      return BadLineError(wholeRecords_ + 1);
    }
  }
  next_ = layout_.recordCount;
  return Status();
}

Status CatalogReader::ScanLines() {
  checked_ = true;
  LineScan scan(name_);
  std::string block;
  std::int64_t at = 0;
  while (true) {
    if (stop_.raised()) {
      return StoppedError(stop_.signal());
    }
    if (ReadAt(fd_, kScanBlockSize, static_cast<off_t>(at), &block) != 0) {
      return InputFaultError(kDeviceErrorMessage, name_, scan.LineNumber());
    }
    if (block.empty()) {
      break;
    }
    if (Status status = scan.Take(block, at); !status.ok()) {
      return status;
    }
    at += static_cast<std::int64_t>(block.size());
  }
  CatalogLayout layout;
  return scan.Finish(at, &layout);
}

Error CatalogReader::BadLineError(std::int64_t number) {
  Status status = ScanLines();
  if (!status.ok()) {
    return status.error();
  }
  // The file changed since the bad line was seen.
  return InputFaultError(kBadRecordLengthMessage, name_,
                         static_cast<int>(std::min<std::int64_t>(number, INT_MAX)));
}

Error CatalogReader::FirstFault(Error fault) {
  if (fd_ < 0 || checked_ || fault.kind == ErrorKind::kStopped) {
    return fault;
  }
  Status status = ScanLines();
  return status.ok() ? fault : status.error();
}

Result<bool> CatalogReader::Next(CatalogEntry* entry) {
  bool started = false;
  int extendedLines = 0;
  for (; next_ >= 1; --next_) {
    if (stop_.raised()) {
      return StoppedError(stop_.signal());
    }
    // Most records stand in the block already read: taken from it at once.
    std::string_view record = BlockRecord(next_);
    if (record.empty()) {
      Result<std::string_view> read = ReadRecord(next_);
      if (!read.ok()) {
        return read.error();
      }
      record = *read;
    }
    if (!IsContinuationLine(record)) {
      if (started) {
        // The main line of the entry above: read at the next call.
        if (ahead_ != nullptr) {
          HandUpcoming();
        }
        break;
      }
      if (!entry->extendedLines.empty()) {
        SpareExtendedLines(entry);
      }
      ParseMainLine(record, entry);
      started = true;
      extendedLines = 0;
    } else if (started && ++extendedLines <= extendedLineCount_) {
      std::string_view line = LineText(record, layout_);
      KeepExtendedLine(line.size() < kExtendedColumn
                           ? std::string_view()
                           : line.substr(kExtendedColumn - 1, kExtendedColumns),
                       entry);
    }
  }
  return started;
}

void CatalogReader::SpareExtendedLines(CatalogEntry* entry) {
  for (std::string& line : entry->extendedLines) {
    spareLines_.push_back(std::move(line));
  }
  entry->extendedLines.clear();
}

void CatalogReader::KeepExtendedLine(std::string_view text, CatalogEntry* entry) {
  if (spareLines_.empty()) {
    entry->extendedLines.emplace_back(text);
    return;
  }
  entry->extendedLines.push_back(std::move(spareLines_.back()));
  spareLines_.pop_back();
  entry->extendedLines.back().assign(text);
}

Result<std::string_view> CatalogReader::ReadRecord(std::int64_t number) {
  const int line = static_cast<int>(std::min<std::int64_t>(number, INT_MAX));
  const std::int64_t length = layout_.recordLength;
  if (fd_ < 0 || length < 1 || number > std::numeric_limits<std::int64_t>::max() / length) {
    return InputFaultError(kBadRecordNumber, name_, line);
  }
  if (number < blockFirst_ || number >= blockFirst_ + blockCount_) {
    const std::int64_t perBlock = std::max<std::int64_t>(1, kBlockBytes / length);
    blockFirst_ = std::max<std::int64_t>(1, number - perBlock + 1);
    blockCount_ = number - blockFirst_ + 1;
    const auto size = static_cast<std::size_t>(blockCount_ * length);
    if (ReadAt(fd_, size, static_cast<off_t>((blockFirst_ - 1) * length), &block_) != 0) {
      blockCount_ = 0;
      return InputFaultError(kDeviceErrorMessage, name_, line);
    }
    if (!checked_) {
      const std::int64_t whole = std::min(number, wholeRecords_) - blockFirst_ + 1;
      if (whole > 0 &&
          !WholeRecordsGood(
              name_, std::string_view(block_).substr(0, static_cast<std::size_t>(whole * length)),
              layout_, (blockFirst_ - 1) * length)) {
        blockCount_ = 0;
        return BadLineError(number);
      }
    }
    // Bytes past the end of the file read as spaces: a zero byte in a text
    // field is read differently by different database readers.
    block_.resize(size, ' ');
  }
  return BlockRecord(number);
}

void CatalogReader::HandUpcoming() {
  // next_ is the main line of the entry Next gives at its next call; the
  // one above that is wanted. Most often it was handed at the last call,
  // and the scan goes on from there.
  int mainLines = 2;
  std::int64_t number = next_;
  if (handed_ == next_) {
    mainLines = 1;
    --number;
  }
  // A few continuation lines at most stand between two main lines in any
  // catalog worth looking ahead in.
  constexpr std::int64_t kLookedAt = 16;
  // The records looked at all stand in the block: its range is checked
  // once, then each is taken straight from the block's bytes.
  const std::int64_t last = std::max(number - kLookedAt, blockFirst_ - 1);
  if (number <= last || number >= blockFirst_ + blockCount_) {
    return;
  }
  const auto length = static_cast<std::size_t>(layout_.recordLength);
  for (; number > last; --number) {
    const std::string_view record(
        block_.data() + static_cast<std::size_t>(number - blockFirst_) * length, length);
    if (!IsContinuationLine(record) && --mainLines == 0) {
      handed_ = number;
      ahead_->Upcoming(record.substr(kNameColumn - 1, kNameColumns));
      return;
    }
  }
}

std::string_view CatalogReader::BlockRecord(std::int64_t number) const {
  if (number < blockFirst_ || number >= blockFirst_ + blockCount_) {
    return std::string_view();
  }
  const std::int64_t length = layout_.recordLength;
  return std::string_view(block_.data() + (number - blockFirst_) * length,
                          static_cast<std::size_t>(length));
}

void CatalogReader::ParseMainLine(std::string_view record, CatalogEntry* entry) const {
  std::string_view line = LineText(record, layout_);
  // The common case: a line that holds every column before the description,
  // read into fields of their widths, each copied at once. Otherwise each
  // field is set anew in place; either way an entry read into again keeps
  // its buffers.
  const bool whole = line.size() >= kColumnsBeforeDescription &&
                     entry->name.size() == kNameColumns && entry->dateText.size() == kDateColumns &&
                     entry->code.size() == kCodeColumns;
  if (whole) [[likely]] {
    static_assert(kNameColumns == 12, "names are upper-cased twelve bytes at once");
    UpperTwelveBytes(line.data() + (kNameColumn - 1), entry->name.data());
    entry->size = ReadColumnNumber(line.substr(kSizeColumn - 1, kSizeColumns));
    std::memcpy(entry->dateText.data(), line.data() + (kDateColumn - 1), kDateColumns);
  } else {
    SetColumns<kNameColumns>(line, kNameColumn, &entry->name);
    UpperTwelveBytes(entry->name.data(), entry->name.data());
    entry->size = ReadColumnNumber(ColumnsPresent(line, kSizeColumn, kSizeColumns));
    SetColumns<kDateColumns>(line, kDateColumn, &entry->dateText);
  }
  ReadCatalogDates(entry->dateText, &entry->catalogDate, &entry->date);
  // Taken from the line text only, so a line shorter than the description
  // gives a shorter text and never the line end.
  if (descriptionWidth_ > 0 && line.size() >= kDescriptionColumn) {
    SetText(line.substr(kDescriptionColumn - 1, static_cast<std::size_t>(descriptionWidth_)),
            &entry->description);
  } else {
    entry->description.clear();
  }
  // The last three columns of the line; a line shorter than that gives what
  // it has, filled out with spaces.
  if (whole) [[likely]] {
    std::memcpy(entry->code.data(), line.data() + (line.size() - kCodeColumns), kCodeColumns);
  } else {
    std::size_t codeStart = line.size() > kCodeColumns ? line.size() - kCodeColumns : 0;
    SetColumns<kCodeColumns>(line, codeStart + 1, &entry->code);
  }
  entry->offline = HasOfflineMark(record);
}

bool IsContinuationLine(std::string_view record) {
  return record.size() >= 2 && record[0] == ' ' && record[1] == ' ';
}

bool HasOfflineMark(std::string_view record) {
  // Most lines have no mark in its column: no search of the columns before.
  constexpr std::size_t at = kOfflineColumn - 1;
  return record.size() > at && record[at] == kOfflineMark &&
         std::memchr(record.data(), kOfflineMark, at) == nullptr;
}

}  // namespace talvern
