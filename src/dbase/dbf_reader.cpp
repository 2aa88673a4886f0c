/*
 * Reads a dBASE III table in two phases. Open takes the fixed header block, then the field
 * descriptors, and last weighs the header's record count against the file's size. ReadRecord then
 * walks the records in order with positioned reads, relying on the lengths Open stored and on a
 * running record number. Failures come back as errors that carry the shown name.
 */
#include "dbase/dbf_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/text.h"
#include "dbase/dbf_format.h"
#include "files/file_access.h"
#include "files/file_error.h"
#include "files/file_system.h"
#include "files/input_fault.h"

namespace talvern {

DbfReader::~DbfReader() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

namespace {

// Bytes that may follow the last record: the end mark, and zero bytes some
// writers pad a file with.
bool IsPadding(char c) {
  return c == dbf::kEndMark || c == '\0';
}

}  // namespace

Error DbfReader::Fault(const std::string& reason) const {
  return InputError(shownName_ + ": " + reason);
}

Error DbfReader::CountFault(std::int64_t held) const {
  return Fault("the header counts " + std::to_string(recordCount_) +
               (recordCount_ == 1 ? " record" : " records") + " but the file holds " +
               std::to_string(held));
}

Status DbfReader::CheckCount(std::int64_t fileSize) {
  // A file shorter than its header holds 0 records, not a negative number. The divisor below is at
  // least 1, because Open has refused a record length smaller than the deletion flag plus the
  // field widths.
  std::int64_t body = std::max<std::int64_t>(fileSize - headerLength_, 0);
  std::int64_t held = body / recordLength_;
  if (recordCount_ > held) {
    return CountFault(held);
  }
  // After the counted records: maybe the end mark, maybe padding; a whole
  // record more is one the count leaves out.
  std::int64_t at = headerLength_ + recordCount_ * recordLength_;
  // With a header of 65 bytes, records of 10 and a count of 2, the records end at 85: a file of 94
  // bytes passes here, one of 95 has its tail scanned.
  if (fileSize - at < recordLength_) {
    return Status();
  }
  // Advancing by the bytes read, not by the block size, lets a short read continue where it
  // stopped. Padding of any length passes, while a single other byte makes the count wrong.
  for (std::string rest;; at += static_cast<std::int64_t>(rest.size())) {
    constexpr std::size_t kBlock = 64 * 1024;
    if (int failure = ReadAt(fd_, kBlock, static_cast<off_t>(at), &rest); failure != 0) {
      return Fault(DescribeFileError(failure, FileOperation::kOpen).text);
    }
    if (rest.empty()) {
      break;
    }
    if (!std::all_of(rest.begin(), rest.end(), IsPadding)) {
      return CountFault(held);
    }
  }
  return Status();
}

Status DbfReader::Open(const std::filesystem::path& path, std::string shownName) {
  shownName_ = std::move(shownName);
  FileError error;
  fd_ = OpenToRead(path, &error);
  if (fd_ < 0) {
    return OpenFaultError(shownName_, error);
  }
  auto unreadable = [&](int failure) {
    return InputFaultError(kDeviceErrorMessage, shownName_, 0,
                           DescribeFileError(failure, FileOperation::kOpen).text);
  };
  std::string header;
  if (int failure = ReadAt(fd_, dbf::kHeaderBlockSize, 0, &header); failure != 0) {
    return unreadable(failure);
  }
  if (header.size() < dbf::kHeaderBlockSize) {
    return Fault("the file ends inside the header");
  }
  unsigned version = dbf::Byte(header, dbf::kVersionOffset);
  if (version != dbf::kVersion && version != dbf::kVersionWithMemo) {
    return Fault("version byte " + HexByte(version) + ": only dBASE III files (" +
                 HexByte(dbf::kVersion) + ", " + HexByte(dbf::kVersionWithMemo) + ") are read");
  }
  recordCount_ = dbf::GetLe32(header, dbf::kCountOffset);
  headerLength_ = dbf::GetLe16(header, dbf::kHeaderLengthOffset);
  recordLength_ = static_cast<int>(dbf::GetLe16(header, dbf::kRecordLengthOffset));
  languageByte_ = static_cast<unsigned char>(header[dbf::kLanguageOffset]);
  // Also guards the unsigned subtraction below, which would wrap for a header length under the
  // fixed block.
  if (headerLength_ < static_cast<std::int64_t>(dbf::HeaderLength(1))) {
    return Fault("the header length " + std::to_string(headerLength_) +
                 " leaves no room for a field");
  }

  // Descriptors follow until the 0x0D that ends the header, or until the
  // header length leaves no room for another.
  std::string descriptors;
  std::size_t room = static_cast<std::size_t>(headerLength_) - dbf::kHeaderBlockSize;
  if (int failure = ReadAt(fd_, room, dbf::kHeaderBlockSize, &descriptors); failure != 0) {
    return unreadable(failure);
  }
  if (descriptors.size() < room) {
    return Fault("the file ends inside the header");
  }
  int offset = 1;  // after the deletion flag
  for (std::size_t at = 0; at + dbf::kDescriptorSize <= room && descriptors[at] != dbf::kHeaderEnd;
       at += dbf::kDescriptorSize) {
    DbfField field;
    const char* name = descriptors.data() + at;
    // A name that fills its slot has no zero byte, so the search is bounded by the slot size.
    field.name = TrimSpacesRight(std::string_view(name, strnlen(name, dbf::kNameSize)));
    field.type = descriptors[at + dbf::kTypeOffset];
    field.width = static_cast<int>(dbf::Byte(descriptors, at + dbf::kWidthOffset));
    field.decimals = static_cast<int>(dbf::Byte(descriptors, at + dbf::kDecimalsOffset));
    field.offset = offset;
    offset += field.width;
    fields_.push_back(std::move(field));
  }
  if (fields_.empty()) {
    return Fault("the header describes no field");
  }
  // Widths 10 and 5 put the fields at 1 and 11 and leave offset at 16: a record length of 15 is
  // refused, while 16 or more is accepted.
  if (offset > recordLength_) {
    return Fault("the fields take " + std::to_string(offset) + " bytes but a record has " +
                 std::to_string(recordLength_));
  }
  // Asks the open descriptor, not the path, so the size belongs to the very file whose header was
  // read.
  struct stat facts {};
  if (::fstat(fd_, &facts) != 0) {
    return unreadable(errno);
  }
  return CheckCount(static_cast<std::int64_t>(facts.st_size));
}

// Among duplicate names the first field wins. The pointer leads into fields_, so it must not
// outlive the reader.
const DbfField* DbfReader::FindField(std::string_view name) const {
  for (const DbfField& field : fields_) {
    if (EqualsIgnoringCase(field.name, name)) {
      return &field;
    }
  }
  return nullptr;
}

Result<bool> DbfReader::ReadRecord(std::string* record) {
  if (fd_ < 0 || recordNumber_ >= recordCount_) {
    return false;
  }
  // Until the increment below, recordNumber_ is the zero-based index of this record: with a header
  // of 97 bytes and records of 16, the third starts at 97 + 2 * 16 = 129.
  off_t at = static_cast<off_t>(headerLength_ + recordNumber_ * recordLength_);
  if (int failure = ReadAt(fd_, static_cast<std::size_t>(recordLength_), at, record);
      failure != 0) {
    return Fault(DescribeFileError(failure, FileOperation::kOpen).text);
  }
  if (record->size() < static_cast<std::size_t>(recordLength_)) {
    return CountFault(recordNumber_);
  }
  // Counted before the flag is checked, so the message numbers from 1 and a further call moves
  // past the bad record.
  ++recordNumber_;
  char flag = (*record)[0];
  if (flag != dbf::kLiveRecord && flag != dbf::kDeletedRecord) {
    return InputError(shownName_ + " record " + std::to_string(recordNumber_) +
                      ": the deletion flag is " + HexByte(static_cast<unsigned char>(flag)) +
                      ", neither a space nor \"*\"");
  }
  return true;
}

bool IsDeletedRecord(std::string_view record) {
  return !record.empty() && record[0] == dbf::kDeletedRecord;
}

}  // namespace talvern
