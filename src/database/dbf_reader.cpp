/*
 * Reads a dBASE III table front to back over one stdio stream. Open checks the header, turns its
 * descriptors into fields_ with byte offsets and leaves the stream at the first record. ReadRecord
 * relies on that position, since it does not seek. Deleted records come back like the others, so a
 * caller that wants to skip them tests each with IsDeletedRecord.
 */
#include "database/dbf_reader.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "disk/file_system.h"

namespace talvern {

namespace {

constexpr int kHeaderSize = 32;
constexpr int kDescriptorSize = 32;
constexpr char kHeaderEnd = 0x0D;
constexpr char kEndMark = 0x1A;

unsigned Byte(const unsigned char* bytes, int at) {
  return bytes[at];
}

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

}  // namespace

DbfReader::~DbfReader() {
  if (file_ != nullptr) {
    std::fclose(file_);
  }
}

DbfReader::OpenResult DbfReader::Open(const std::filesystem::path& path, std::string* reason) {
  std::error_code ignored;
  // On POSIX systems fopen can open a folder for reading and only the first read fails, so folders
  // are turned away here.
  if (std::filesystem::is_directory(path, ignored)) {
    *reason = "a folder has that name";
    return OpenResult::kMissing;
  }
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr) {
    *reason = errno == ENOENT || errno == ENOTDIR ? "" : std::strerror(errno);
    return OpenResult::kMissing;
  }
  auto readBytes = [&](unsigned char* into, std::size_t count) {
    return std::fread(into, 1, count, file_) == count;
  };
  // A disk fault and a file cut short both show as a short read; ferror tells them apart.
  auto shortOrFailed = [&](const char* what) {
    if (std::ferror(file_) != 0) {
      *reason = "";
      return OpenResult::kUnreadable;
    }
    *reason = std::string("the file ends inside ") + what;
    return OpenResult::kMalformed;
  };

  unsigned char header[kHeaderSize];
  if (!readBytes(header, sizeof header)) {
    return shortOrFailed("the header");
  }
  unsigned version = Byte(header, 0);
  if (version != 0x03 && version != 0x83) {
    *reason = "version byte " + Hex(version) + ": only dBASE III files (0x03, 0x83) are read";
    return OpenResult::kMalformed;
  }
  // Numbers are little-endian: bytes 2C 01 00 00 give 300. The sum is unsigned before it is
  // widened, so a large count stays positive.
  recordCount_ =
      static_cast<std::int64_t>(Byte(header, 4) | Byte(header, 5) << 8 | Byte(header, 6) << 16 |
                                static_cast<std::uint32_t>(Byte(header, 7)) << 24);
  const int headerLength = static_cast<int>(Byte(header, 8) | Byte(header, 9) << 8);
  recordLength_ = static_cast<int>(Byte(header, 10) | Byte(header, 11) << 8);
  languageByte_ = header[29];
  if (headerLength < kHeaderSize + kDescriptorSize + 1) {
    *reason = "the header length " + std::to_string(headerLength) + " leaves no room for a field";
    return OpenResult::kMalformed;
  }

  // Descriptors follow until the 0x0D that ends the header, or until the
  // header length leaves no room for another.
  int at = kHeaderSize;
  // Offset 0 of a record is the deletion flag, so the first field starts at 1.
  int offset = 1;
  while (at + kDescriptorSize <= headerLength) {
    unsigned char descriptor[kDescriptorSize];
    // The first byte is read alone because it may be the end mark, with fewer than 32 bytes after
    // it.
    if (!readBytes(descriptor, 1)) {
      return shortOrFailed("the field descriptors");
    }
    if (static_cast<char>(descriptor[0]) == kHeaderEnd) {
      break;
    }
    if (!readBytes(descriptor + 1, kDescriptorSize - 1)) {
      return shortOrFailed("the field descriptors");
    }
    DbfField field;
    const char* name = reinterpret_cast<const char*>(descriptor);
    field.name.assign(name, strnlen(name, 11));
    // For a name of blanks only, npos + 1 wraps to 0 and the whole name is erased.
    field.name.erase(field.name.find_last_not_of(' ') + 1);
    field.type = static_cast<char>(descriptor[11]);
    field.width = static_cast<int>(descriptor[16]);
    field.decimals = static_cast<int>(descriptor[17]);
    field.offset = offset;
    offset += field.width;
    fields_.push_back(std::move(field));
    at += kDescriptorSize;
  }
  if (fields_.empty()) {
    *reason = "the header describes no field";
    return OpenResult::kMalformed;
  }
  // Here offset is the flag byte plus all widths: widths 12 and 9 give 22. A longer record is
  // accepted.
  if (offset > recordLength_) {
    *reason = "the fields take " + std::to_string(offset) + " bytes but a record has " +
              std::to_string(recordLength_);
    return OpenResult::kMalformed;
  }
  // The loop can stop short of the header's stated length, so the first record is sought, not
  // assumed to follow.
  if (std::fseek(file_, headerLength, SEEK_SET) != 0) {
    return shortOrFailed("the header");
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
  if (file_ == nullptr || recordNumber_ >= recordCount_) {
    return ReadResult::kEnd;
  }
  record->assign(static_cast<std::size_t>(recordLength_), ' ');
  std::size_t got = std::fread(record->data(), 1, record->size(), file_);
  if (std::ferror(file_) != 0) {
    *reason = std::strerror(EIO);
    return ReadResult::kFault;
  }
  // Tested before the length, because an end mark that closes the file makes a short read of one
  // byte, which is a normal end and not a fault.
  if (got > 0 && (*record)[0] == kEndMark) {
    return ReadResult::kEnd;
  }
  if (got < record->size()) {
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
