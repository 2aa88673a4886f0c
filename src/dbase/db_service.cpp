#include "dbase/db_service.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <utility>
#include <vector>

#include "disk/file_access.h"
#include "disk/file_error.h"
#include "disk/file_system.h"

namespace talvern {

namespace {

constexpr int kMaxFields = 128;
constexpr int kMaxRecordLength = 4000;

// Appended records are held up to this many bytes, then written in one go.
constexpr size_t kWriteBufferSize = 64 * 1024;

// Header layout: a 32-byte block, one 32-byte descriptor per field, 0x0D.
constexpr size_t kPrefixSize = 32;
constexpr size_t kDescriptorSize = 32;
constexpr size_t kNameSize = 11;
constexpr size_t kDateOffset = 1;   // year - 1900, month, day
constexpr size_t kCountOffset = 4;  // 32-bit record count
constexpr size_t kHeaderLengthOffset = 8;
constexpr size_t kRecordLengthOffset = 10;
constexpr size_t kCodePageOffset = 29;
constexpr char kCodePage437 = 0x01;
constexpr size_t kTypeOffset = 11;
constexpr size_t kWidthOffset = 16;
constexpr size_t kDecimalsOffset = 17;
constexpr char kHeaderEnd = 0x0D;
constexpr char kEndMark = 0x1A;

struct FieldDescriptor {
  std::string name;
  char type = 'C';
  int width = 0;
  int decimals = 0;
};

void PutLe16(std::string* bytes, size_t at, unsigned value) {
  (*bytes)[at] = static_cast<char>(value & 0xFF);
  (*bytes)[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void PutLe32(std::string* bytes, size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    (*bytes)[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

unsigned Byte(const std::string& bytes, size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

unsigned GetLe16(const std::string& bytes, size_t at) {
  return Byte(bytes, at) | (Byte(bytes, at + 1) << 8);
}

std::uint32_t GetLe32(const std::string& bytes, size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = (value << 8) | Byte(bytes, at + i);
  }
  return value;
}

// One byte each: the year as an offset from 1900 (it has no room for more
// than 0 to 255), the month and the day.
void PutDate(std::string* bytes, size_t at, CalendarDate date) {
  int offset = date.year - 1900;
  offset = offset < 0 ? 0 : (offset > 255 ? 255 : offset);
  (*bytes)[at] = static_cast<char>(offset);
  (*bytes)[at + 1] = static_cast<char>(date.month & 0xFF);
  (*bytes)[at + 2] = static_cast<char>(date.day & 0xFF);
}

// Writes all of `bytes` at `offset`; 0 or the errno of the failed call.
int WriteAt(int fd, std::string_view bytes, off_t offset) {
  size_t ignored = 0;
  return WriteAll(fd, bytes, offset, &ignored);
}

}  // namespace

DbStatus StatusFromErrno(int errorNumber, FileOperation operation) {
  return static_cast<DbStatus>(DescribeFileError(errorNumber, operation).code);
}

struct DbService::OpenDatabase {
  enum class State { kDefining, kReady };

  DbHandle handle = 0;
  int fd = -1;
  State state = State::kDefining;
  std::vector<FieldDescriptor> fields;
  int recordLength = 1;  // the deletion flag
  int headerLength = 0;
  // Records accepted so far, whether on disk yet or still held in `pending`.
  std::uint32_t recordCount = 0;
  CalendarDate lastUpdate;
  // Whether records were written since the file was opened.
  bool changed = false;
  // Appended bytes not yet written, and the file offset they belong at.
  // Everything before `pendingStart` is on disk.
  std::string pending;
  off_t pendingStart = 0;

  DbStatus Flush() {
    size_t written = 0;
    int error = WriteAll(fd, pending, pendingStart, &written);
    // What reached the disk leaves the buffer even when the write then
    // failed, so a retry goes on from there.
    pending.erase(0, written);
    pendingStart += static_cast<off_t>(written);
    return error == 0 ? DbStatus::kOk : StatusFromErrno(error, FileOperation::kWrite);
  }

  // Whole records that are on disk.
  std::uint32_t RecordsOnDisk() const {
    return static_cast<std::uint32_t>((pendingStart - headerLength) / recordLength);
  }

  // Puts the end mark after the last whole record on disk, cuts the file
  // after it and rewrites the header's date and record count. After a
  // failed flush this drops the records that never reached the disk, so
  // the header never counts more records than the file holds. When
  // `makeRoom` is set and the mark cannot be appended (the disk or the
  // size limit is full exactly after the last record), the last record
  // gives way to it, so the file stays whole.
  DbStatus FinishRecords(CalendarDate today, bool makeRoom) {
    std::uint32_t count = RecordsOnDisk();
    off_t end = static_cast<off_t>(headerLength) + static_cast<off_t>(count) * recordLength;
    int error = WriteAt(fd, std::string_view(&kEndMark, 1), end);
    if (error != 0 && makeRoom && count > 0) {
      --count;
      end -= recordLength;
      // The byte now overwritten is on disk already: writing it needs no
      // new room.
      error = WriteAt(fd, std::string_view(&kEndMark, 1), end);
    }
    if (error == 0 && ::ftruncate(fd, end + 1) != 0) {
      error = errno;
    }
    if (error == 0) {
      pendingStart = end;
      std::string update(7, '\0');
      PutDate(&update, 0, today);
      PutLe32(&update, kCountOffset - kDateOffset, count);
      error = WriteAt(fd, update, static_cast<off_t>(kDateOffset));
    }
    return error == 0 ? DbStatus::kOk : StatusFromErrno(error, FileOperation::kWrite);
  }

  // Reads and checks the header of an existing file; appending starts
  // after its last record.
  DbStatus ReadHeader() {
    std::string prefix;
    int error = ReadAt(fd, kPrefixSize, 0, &prefix);
    if (error != 0) {
      return StatusFromErrno(error, FileOperation::kOpen);
    }
    if (prefix.size() < kPrefixSize || Byte(prefix, 0) != kDbaseThree) {
      return DbStatus::kNotDbf;
    }
    const size_t length = GetLe16(prefix, kHeaderLengthOffset);
    const int declaredRecordLength = static_cast<int>(GetLe16(prefix, kRecordLengthOffset));
    if (length < kPrefixSize + kDescriptorSize + 1) {
      return DbStatus::kNotDbf;
    }
    std::string header;
    error = ReadAt(fd, length, 0, &header);
    if (error != 0) {
      return StatusFromErrno(error, FileOperation::kOpen);
    }
    if (header.size() < length) {
      return DbStatus::kNotDbf;
    }
    std::vector<FieldDescriptor> found;
    int sum = 1;
    size_t at = kPrefixSize;
    while (at < length && header[at] != kHeaderEnd) {
      if (at + kDescriptorSize >= length) {
        return DbStatus::kNotDbf;
      }
      FieldDescriptor field;
      for (size_t i = 0; i < kNameSize && header[at + i] != '\0'; ++i) {
        field.name += header[at + i];
      }
      field.type = header[at + kTypeOffset];
      field.width = static_cast<int>(Byte(header, at + kWidthOffset));
      field.decimals = static_cast<int>(Byte(header, at + kDecimalsOffset));
      sum += field.width;
      found.push_back(std::move(field));
      at += kDescriptorSize;
    }
    if (at >= length || found.empty() || sum != declaredRecordLength) {
      return DbStatus::kNotDbf;
    }
    const std::uint32_t count = GetLe32(prefix, kCountOffset);
    struct stat facts;
    if (::fstat(fd, &facts) != 0) {
      return StatusFromErrno(errno, FileOperation::kOpen);
    }
    const std::uint64_t needed =
        static_cast<std::uint64_t>(length) + static_cast<std::uint64_t>(count) * sum;
    if (static_cast<std::uint64_t>(facts.st_size) < needed) {
      return DbStatus::kNotDbf;
    }
    fields = std::move(found);
    recordLength = sum;
    headerLength = static_cast<int>(length);
    recordCount = count;
    lastUpdate = CalendarDate{1900 + static_cast<int>(Byte(prefix, kDateOffset)),
                              static_cast<int>(Byte(prefix, kDateOffset + 1)),
                              static_cast<int>(Byte(prefix, kDateOffset + 2))};
    pendingStart = static_cast<off_t>(needed);
    state = State::kReady;
    return DbStatus::kOk;
  }
};

DbService::DbService(const FileSystem& files, std::function<CalendarDate()> today)
    : files_(files), today_(std::move(today)) {}

DbService::~DbService() {
  // A database left open is closed as after a failure: what was written is
  // kept and the header brought up to date.
  if (open_ != nullptr) {
    DbHandle handle = open_->handle;
    (void)CloseFile(&handle, CloseMode::kAfterFailure);
  }
}

std::string DbService::OutputPath(std::string_view name) const {
  return DatabasePath(files_, name);
}

std::string DatabasePath(const FileSystem& files, std::string_view name) {
  const size_t cut = name.find_last_of("/\\");
  const std::string_view folder = cut == std::string_view::npos ? "" : name.substr(0, cut + 1);
  const std::string_view last = cut == std::string_view::npos ? name : name.substr(cut + 1);
  std::string fileName;
  for (char c : last) {
    if (c == '\0') {
      return "";
    }
    if (c != ' ') {
      fileName += c;
    }
  }
  fileName = UpperCase(fileName);
  if (fileName.empty() || fileName == "." || fileName == "..") {
    return "";
  }
  if (fileName.find('.') == std::string::npos) {
    fileName += ".DBF";
  }
  if (folder.find('\0') != std::string_view::npos) {
    return "";
  }
  const std::filesystem::path directory = folder.empty() ? files.base() : files.Resolve(folder);
  return (directory / fileName).string();
}

DbService::OpenDatabase* DbService::Find(DbHandle handle) const {
  if (handle == 0 || open_ == nullptr || open_->handle != handle) {
    return nullptr;
  }
  return open_.get();
}

DbStatus DbService::OpenFile(DbHandle* handle, std::string_view name, int kind, OpenMode mode) {
  return Open(handle, OutputPath(name), kind, mode);
}

DbStatus DbService::OpenHostFile(DbHandle* handle, const std::filesystem::path& path, int kind,
                                 OpenMode mode) {
  return Open(handle, path.string(), kind, mode);
}

DbStatus DbService::Open(DbHandle* handle, const std::string& path, int kind, OpenMode mode) {
  if (handle == nullptr) {
    return DbStatus::kBadHandle;
  }
  *handle = 0;
  if (kind != kDbaseThree) {
    return DbStatus::kBadFileType;
  }
  if (mode != OpenMode::kCreate && mode != OpenMode::kWrite) {
    return DbStatus::kBadMode;
  }
  if (open_ != nullptr) {
    // One database at a time.
    return DbStatus::kTooManyOpenFiles;
  }
  if (path.empty()) {
    return DbStatus::kBadFileName;
  }
  const bool creating = mode == OpenMode::kCreate;
  FileError error;
  const int fd = OpenToWrite(path, creating, &error);
  if (fd < 0) {
    return static_cast<DbStatus>(error.code);
  }
  auto db = std::make_unique<OpenDatabase>();
  db->fd = fd;
  if (!creating) {
    DbStatus status = db->ReadHeader();
    if (status != DbStatus::kOk) {
      ::close(fd);
      return status;
    }
  }
  db->handle = nextHandle_;
  nextHandle_ = nextHandle_ == std::numeric_limits<DbHandle>::max() ? 1 : nextHandle_ + 1;
  *handle = db->handle;
  open_ = std::move(db);
  return DbStatus::kOk;
}

DbStatus DbService::DefineField(DbHandle handle, int number, std::string_view name,
                                std::string_view type, int width, int decimals) {
  OpenDatabase* db = Find(handle);
  if (db == nullptr) {
    return DbStatus::kBadHandle;
  }
  if (db->state != OpenDatabase::State::kDefining) {
    return DbStatus::kBadState;
  }
  if (number != static_cast<int>(db->fields.size()) + 1) {
    return DbStatus::kBadFieldNumber;
  }
  if (db->fields.size() >= static_cast<size_t>(kMaxFields)) {
    return DbStatus::kTooManyFields;
  }
  DbStatus status = CheckField(name, type, width, decimals);
  if (status != DbStatus::kOk) {
    return status;
  }
  FieldDescriptor field;
  field.name = StoredFieldName(name);
  for (const FieldDescriptor& earlier : db->fields) {
    if (earlier.name == field.name) {
      return DbStatus::kFieldNameUsed;
    }
  }
  field.type = FieldTypeLetter(type)[0];
  if (db->recordLength + width > kMaxRecordLength) {
    return DbStatus::kRecordTooLong;
  }
  field.width = width;
  field.decimals = decimals;
  db->recordLength += width;
  db->fields.push_back(std::move(field));
  return DbStatus::kOk;
}

DbStatus DbService::EndDefinition(DbHandle handle) {
  OpenDatabase* db = Find(handle);
  if (db == nullptr) {
    return DbStatus::kBadHandle;
  }
  if (db->state != OpenDatabase::State::kDefining) {
    return DbStatus::kBadState;
  }
  if (db->fields.empty()) {
    return DbStatus::kNoFields;
  }
  const size_t headerLength = kPrefixSize + kDescriptorSize * db->fields.size() + 1;
  const CalendarDate today = today_();
  // The header, its terminator, and the end mark of a file with no record.
  std::string bytes(headerLength + 1, '\0');
  bytes[0] = static_cast<char>(kDbaseThree);
  PutDate(&bytes, kDateOffset, today);
  PutLe32(&bytes, kCountOffset, 0);
  PutLe16(&bytes, kHeaderLengthOffset, static_cast<unsigned>(headerLength));
  PutLe16(&bytes, kRecordLengthOffset, static_cast<unsigned>(db->recordLength));
  // Code page 437, so readers decode the text bytes right.
  bytes[kCodePageOffset] = kCodePage437;
  size_t at = kPrefixSize;
  for (const FieldDescriptor& field : db->fields) {
    bytes.replace(at, field.name.size(), field.name);
    bytes[at + kTypeOffset] = field.type;
    bytes[at + kWidthOffset] = static_cast<char>(field.width);
    bytes[at + kDecimalsOffset] = static_cast<char>(field.decimals);
    at += kDescriptorSize;
  }
  bytes[headerLength - 1] = kHeaderEnd;
  bytes[headerLength] = kEndMark;
  int error = WriteAt(db->fd, bytes, 0);
  if (error != 0) {
    return StatusFromErrno(error, FileOperation::kWrite);
  }
  db->headerLength = static_cast<int>(headerLength);
  db->pendingStart = static_cast<off_t>(headerLength);
  db->lastUpdate = today;
  db->state = OpenDatabase::State::kReady;
  return DbStatus::kOk;
}

DbStatus DbService::CloseFile(DbHandle* handle, CloseMode mode) {
  if (handle == nullptr) {
    return DbStatus::kBadHandle;
  }
  OpenDatabase* db = Find(*handle);
  if (db == nullptr) {
    return DbStatus::kBadHandle;
  }
  if (mode != CloseMode::kNormal && mode != CloseMode::kAfterFailure &&
      mode != CloseMode::kKeepHeader) {
    return DbStatus::kBadMode;
  }
  if (db->state == OpenDatabase::State::kDefining) {
    // A file closed before its header was written keeps no bytes: a part
    // of a header would read as a damaged file.
    if (::ftruncate(db->fd, 0) != 0 && mode == CloseMode::kNormal) {
      return StatusFromErrno(errno, FileOperation::kWrite);
    }
  } else {
    DbStatus status = db->Flush();
    // Mode 1 goes on regardless: the header is then made to count only the
    // records that reached the disk.
    if (status != DbStatus::kOk && mode != CloseMode::kAfterFailure) {
      return status;
    }
    if (mode != CloseMode::kKeepHeader && db->changed) {
      status = db->FinishRecords(today_(), mode == CloseMode::kAfterFailure);
      if (status != DbStatus::kOk && mode == CloseMode::kNormal) {
        return status;
      }
    }
  }
  const int error = ::close(db->fd) == 0 ? 0 : errno;
  open_.reset();
  *handle = 0;
  if (error != 0 && mode == CloseMode::kNormal) {
    return StatusFromErrno(error, FileOperation::kWrite);
  }
  return DbStatus::kOk;
}

DbStatus DbService::FileInfo(DbHandle handle, DbFileInfo* info) {
  OpenDatabase* db = Find(handle);
  if (db == nullptr) {
    return DbStatus::kBadHandle;
  }
  if (info != nullptr) {
    info->kind = kDbaseThree;
    info->hasMemo = false;
    info->recordCount = db->recordCount;
    info->fieldCount = static_cast<int>(db->fields.size());
    info->recordLength = db->recordLength;
    info->lastUpdate = db->lastUpdate;
  }
  return DbStatus::kOk;
}

DbStatus DbService::WriteRecord(DbHandle handle, double* recordNumber, std::string_view text) {
  OpenDatabase* db = Find(handle);
  if (db == nullptr) {
    return DbStatus::kBadHandle;
  }
  if (db->state != OpenDatabase::State::kReady) {
    return DbStatus::kBadState;
  }
  // Only appending is offered: 0 asks for a new record after the last.
  if (recordNumber == nullptr || *recordNumber != 0 ||
      db->recordCount == std::numeric_limits<std::uint32_t>::max()) {
    return DbStatus::kBadRecordNumber;
  }
  if (text.size() != static_cast<size_t>(db->recordLength)) {
    return DbStatus::kBadRecordLength;
  }
  if (db->pending.size() + text.size() > kWriteBufferSize) {
    DbStatus status = db->Flush();
    if (status != DbStatus::kOk) {
      return status;
    }
  }
  if (db->pending.capacity() < kWriteBufferSize) {
    db->pending.reserve(kWriteBufferSize);
  }
  db->pending.append(text);
  ++db->recordCount;
  db->changed = true;
  *recordNumber = db->recordCount;
  return DbStatus::kOk;
}

}  // namespace talvern
