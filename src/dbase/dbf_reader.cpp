#include "dbase/dbf_reader.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "base/text.h"
#include "disk/file_access.h"
#include "disk/file_error.h"
#include "disk/file_system.h"

namespace talvern {

namespace {

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kDescriptorSize = 32;
constexpr char kHeaderEnd = 0x0D;
constexpr char kEndMark = 0x1A;

unsigned Byte(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

}  // namespace

DbfReader::~DbfReader() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

DbfReader::OpenResult DbfReader::Open(const std::filesystem::path& path, FileError* error,
                                      std::string* reason) {
  fd_ = OpenToRead(path, error);
  if (fd_ < 0) {
    return OpenResult::kCannotOpen;
  }
  std::string header;
  if (int failure = ReadAt(fd_, kHeaderSize, 0, &header); failure != 0) {
    *error = DescribeFileError(failure, FileOperation::kOpen);
    return OpenResult::kUnreadable;
  }
  if (header.size() < kHeaderSize) {
    *reason = "the file ends inside the header";
    return OpenResult::kMalformed;
  }
  unsigned version = Byte(header, 0);
  if (version != 0x03 && version != 0x83) {
    *reason = "version byte " + HexByte(version) + ": only dBASE III files (0x03, 0x83) are read";
    return OpenResult::kMalformed;
  }
  recordCount_ =
      static_cast<std::int64_t>(Byte(header, 4) | Byte(header, 5) << 8 | Byte(header, 6) << 16 |
                                static_cast<std::uint32_t>(Byte(header, 7)) << 24);
  headerLength_ = static_cast<std::int64_t>(Byte(header, 8) | Byte(header, 9) << 8);
  recordLength_ = static_cast<int>(Byte(header, 10) | Byte(header, 11) << 8);
  languageByte_ = static_cast<unsigned char>(header[29]);
  if (headerLength_ < static_cast<std::int64_t>(kHeaderSize + kDescriptorSize + 1)) {
    *reason = "the header length " + std::to_string(headerLength_) + " leaves no room for a field";
    return OpenResult::kMalformed;
  }

  // Descriptors follow until the 0x0D that ends the header, or until the
  // header length leaves no room for another.
  std::string descriptors;
  std::size_t room = static_cast<std::size_t>(headerLength_) - kHeaderSize;
  if (int failure = ReadAt(fd_, room, kHeaderSize, &descriptors); failure != 0) {
    *error = DescribeFileError(failure, FileOperation::kOpen);
    return OpenResult::kUnreadable;
  }
  if (descriptors.size() < room) {
    *reason = "the file ends inside the header";
    return OpenResult::kMalformed;
  }
  int offset = 1;
  for (std::size_t at = 0; at + kDescriptorSize <= room && descriptors[at] != kHeaderEnd;
       at += kDescriptorSize) {
    DbfField field;
    const char* name = descriptors.data() + at;
    field.name.assign(name, strnlen(name, 11));
    field.name.erase(field.name.find_last_not_of(' ') + 1);
    field.type = descriptors[at + 11];
    field.width = static_cast<int>(Byte(descriptors, at + 16));
    field.decimals = static_cast<int>(Byte(descriptors, at + 17));
    field.offset = offset;
    offset += field.width;
    fields_.push_back(std::move(field));
  }
  if (fields_.empty()) {
    *reason = "the header describes no field";
    return OpenResult::kMalformed;
  }
  if (offset > recordLength_) {
    *reason = "the fields take " + std::to_string(offset) + " bytes but a record has " +
              std::to_string(recordLength_);
    return OpenResult::kMalformed;
  }
  return OpenResult::kOk;
}

const DbfField* DbfReader::FindField(std::string_view name) const {
  for (const DbfField& field : fields_) {
    if (EqualsIgnoringCase(field.name, name)) {
      return &field;
    }
  }
  return nullptr;
}

DbfReader::ReadResult DbfReader::ReadRecord(std::string* record, std::string* reason) {
  if (fd_ < 0 || recordNumber_ >= recordCount_) {
    return ReadResult::kEnd;
  }
  off_t at = static_cast<off_t>(headerLength_ + recordNumber_ * recordLength_);
  if (int failure = ReadAt(fd_, static_cast<std::size_t>(recordLength_), at, record);
      failure != 0) {
    *reason = DescribeFileError(failure, FileOperation::kOpen).text;
    return ReadResult::kFault;
  }
  if (!record->empty() && (*record)[0] == kEndMark) {
    return ReadResult::kEnd;
  }
  if (record->size() < static_cast<std::size_t>(recordLength_)) {
    *reason = "the header counts " + std::to_string(recordCount_) + " records but the file holds " +
              std::to_string(recordNumber_);
    return ReadResult::kFault;
  }
  ++recordNumber_;
  return ReadResult::kRecord;
}

bool IsDeletedRecord(std::string_view record) {
  return !record.empty() && record[0] == '*';
}

}  // namespace talvern
