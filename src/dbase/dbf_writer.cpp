#include "dbase/dbf_writer.h"

#include <cerrno>
#include <limits>
#include <utility>

#include "dbase/db_status.h"
#include "dbase/dbf_format.h"
#include "dbase/field_rules.h"
#include "files/file_error.h"
#include "model/definition.h"

namespace talvern {

namespace {

constexpr std::size_t kMaxFields = 128;
constexpr int kMaxRecordLength = 4000;

// Appended records are held and written in blocks that start and end on
// multiples of this many bytes of the file: the system then copies whole
// pages, where writes across page boundaries cost it a third more time.
constexpr off_t kWriteBlockSize = 64 * 1024;

Error Failure(DbStatus status) {
  return OutputError(FailureMessage(status));
}

// The failure of a system call that failed with `errorNumber`.
Error SystemFailure(int errorNumber, FileOperation operation) {
  return Failure(StatusOf(DescribeFileError(errorNumber, operation)));
}

// One byte each: the year as an offset from 1900 (it has no room for more
// than 0 to 255), the month and the day.
void PutDate(char* bytes, CalendarDate date) {
  int offset = date.year - 1900;
  offset = offset < 0 ? 0 : (offset > 255 ? 255 : offset);
  bytes[0] = static_cast<char>(offset);
  bytes[1] = static_cast<char>(date.month & 0xFF);
  bytes[2] = static_cast<char>(date.day & 0xFF);
}

// Writes all of `bytes` at `offset`; 0 or the errno of the failed call.
int WriteAt(OutputFile& file, std::string_view bytes, off_t offset) {
  std::size_t ignored = 0;
  return file.WriteAt(bytes, offset, &ignored);
}

// What the database rules say of field `index` of `fields`, given the
// fields before it and the record length they make.
DbStatus CheckFieldAt(const std::vector<FieldSpec>& fields, std::size_t index, int recordLength) {
  if (index >= kMaxFields) {
    return DbStatus::kTooManyFields;
  }
  if (DbStatus status = CheckFieldAmong(fields, index); status != DbStatus::kOk) {
    return status;
  }
  if (recordLength + fields[index].length > kMaxRecordLength) {
    return DbStatus::kRecordTooLong;
  }
  return DbStatus::kOk;
}

}  // namespace

DbfWriter::DbfWriter(std::function<CalendarDate()> today, std::unique_ptr<OutputFile> file)
    : today_(std::move(today)), output_(std::move(file)) {}

DbfWriter::~DbfWriter() {
  CloseAfterFailure();
}

Status DbfWriter::Create(const std::filesystem::path& target, std::string shownName,
                         const std::vector<FieldSpec>& fields) {
  if (target.empty()) {
    return Failure(DbStatus::kBadFileName);
  }
  Status opened = output_->Open(target, std::move(shownName));
  if (!opened.ok()) {
    // A name the file system refuses, a device at the name or a folder
    // that cannot be flushed has no status of the database's: the message
    // says it ("File name too long").
    if (output_->failureInWords()) {
      return opened;
    }
    return Failure(StatusOf(output_->failure()));
  }
  open_ = true;
  if (fields.empty()) {
    return Failure(DbStatus::kNoFields);
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (DbStatus status = CheckFieldAt(fields, i, recordLength_); status != DbStatus::kOk) {
      return Failure(status);
    }
    recordLength_ += fields[i].length;
  }

  const std::size_t headerLength = dbf::HeaderLength(fields.size());
  // The header, its terminator, and the end mark of a file with no record.
  std::string bytes(headerLength + 1, '\0');
  bytes[dbf::kVersionOffset] = static_cast<char>(dbf::kVersion);
  PutDate(&bytes[dbf::kDateOffset], today_());
  dbf::PutLe32(&bytes[dbf::kCountOffset], 0);
  dbf::PutLe16(&bytes[dbf::kHeaderLengthOffset], static_cast<unsigned>(headerLength));
  dbf::PutLe16(&bytes[dbf::kRecordLengthOffset], static_cast<unsigned>(recordLength_));
  // Code page 437, so readers decode the text bytes right.
  bytes[dbf::kLanguageOffset] = static_cast<char>(dbf::kLanguageCp437);
  std::size_t at = dbf::kHeaderBlockSize;
  for (const FieldSpec& field : fields) {
    std::string name = StoredFieldName(field.name);
    bytes.replace(at, name.size(), name);
    bytes[at + dbf::kTypeOffset] = FieldTypeLetter(field.type)[0];
    bytes[at + dbf::kWidthOffset] = static_cast<char>(field.length);
    bytes[at + dbf::kDecimalsOffset] = 0;
    at += dbf::kDescriptorSize;
  }
  bytes[headerLength - 1] = dbf::kHeaderEnd;
  bytes[headerLength] = dbf::kEndMark;
  if (int error = WriteAt(*output_, bytes, 0); error != 0) {
    return SystemFailure(error, FileOperation::kWrite);
  }
  headerLength_ = static_cast<int>(headerLength);
  pendingStart_ = static_cast<off_t>(headerLength);
  headerWritten_ = true;
  return Status();
}

Status DbfWriter::Append(std::string_view record) {
  if (!headerWritten_ || !open_) {
    return Failure(DbStatus::kBadState);
  }
  if (recordCount_ == std::numeric_limits<std::uint32_t>::max()) {
    return Failure(DbStatus::kBadRecordNumber);
  }
  if (record.size() != static_cast<std::size_t>(recordLength_)) {
    return Failure(DbStatus::kBadRecordLength);
  }
  if (pending_.capacity() < static_cast<std::size_t>(kWriteBlockSize) + record.size()) {
    pending_.reserve(static_cast<std::size_t>(kWriteBlockSize) + record.size());
  }
  pending_.append(record);
  ++recordCount_;
  // Once the held bytes reach a block boundary, everything before it is
  // written; the rest of the record stays held for the next block.
  const off_t boundary =
      (pendingStart_ + static_cast<off_t>(pending_.size())) / kWriteBlockSize * kWriteBlockSize;
  if (boundary <= pendingStart_) {
    return Status();
  }
  return Flush(static_cast<std::size_t>(boundary - pendingStart_));
}

Status DbfWriter::Close() {
  if (!open_) {
    return Status();
  }
  Status status;
  if (headerWritten_) {
    status = Flush();
    if (status.ok() && recordCount_ > 0) {
      status = FinishRecords(false);
    }
  }
  if (!status.ok()) {
    // The file stays whole all the same.
    CloseAfterFailure();
    return status;
  }
  open_ = false;
  return Status();
}

void DbfWriter::CloseAfterFailure() {
  if (!open_) {
    return;
  }
  if (!headerWritten_) {
    // A file closed before its header was written keeps no bytes: a part
    // of a header would read as a damaged file.
    [[maybe_unused]] int ignored = output_->Resize(0);
  } else {
    // What cannot be written is dropped: the header is then made to count
    // only the records that reached the disk.
    (void)Flush();
    if (recordCount_ > 0) {
      (void)FinishRecords(true);
    }
  }
  open_ = false;
}

void DbfWriter::Discard() {
  CloseAfterFailure();
  output_->Discard();
}

Status DbfWriter::Flush(std::size_t length) {
  std::size_t written = 0;
  int error =
      output_->WriteAt(std::string_view(pending_).substr(0, length), pendingStart_, &written);
  pending_.erase(0, written);
  pendingStart_ += static_cast<off_t>(written);
  return error == 0 ? Status() : SystemFailure(error, FileOperation::kWrite);
}

std::uint32_t DbfWriter::RecordsOnDisk() const {
  return static_cast<std::uint32_t>((pendingStart_ - headerLength_) / recordLength_);
}

// After a failed flush this drops the records that never reached the disk,
// so the header never counts more records than the file holds. When
// `makeRoom` is set and the mark cannot be appended (the disk or the size
// limit is full exactly after the last record), the last record gives way
// to it, so the file stays whole.
Status DbfWriter::FinishRecords(bool makeRoom) {
  std::uint32_t count = RecordsOnDisk();
  off_t end = static_cast<off_t>(headerLength_) + static_cast<off_t>(count) * recordLength_;
  int error = WriteAt(*output_, std::string_view(&dbf::kEndMark, 1), end);
  if (error != 0 && makeRoom && count > 0) {
    --count;
    end -= recordLength_;
    // The byte now overwritten is on disk already: writing it needs no new
    // room.
    error = WriteAt(*output_, std::string_view(&dbf::kEndMark, 1), end);
  }
  if (error == 0) {
    error = output_->Resize(end + 1);
  }
  if (error == 0) {
    pendingStart_ = end;
    char update[7] = {};
    PutDate(update, today_());
    dbf::PutLe32(update + dbf::kCountOffset - dbf::kDateOffset, count);
    error = WriteAt(*output_, std::string_view(update, sizeof update), dbf::kDateOffset);
  }
  return error == 0 ? Status() : SystemFailure(error, FileOperation::kWrite);
}

}  // namespace talvern
