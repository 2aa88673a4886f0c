// Reads any dBASE III data file: header, field descriptors, records.
#ifndef TALVERN_DBASE_DBF_READER_H_
#define TALVERN_DBASE_DBF_READER_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace talvern {

struct FileError;

struct DbfField {
  std::string name;  // as the header holds it, up to the first zero byte
  char type = ' ';
  int width = 0;
  int decimals = 0;
  int offset = 0;  // of its first byte in a record; the deletion flag is 0
};

class DbfReader {
 public:
  DbfReader() = default;
  ~DbfReader();
  DbfReader(const DbfReader&) = delete;
  DbfReader& operator=(const DbfReader&) = delete;

  enum class OpenResult {
    kOk,
    kCannotOpen,  // *error says why
    kUnreadable,  // a read failed; *error says why
    kMalformed,   // no dBASE III file, or a damaged header; *reason says why
  };
  // Opens the file and reads its header. Version byte 0x03 or 0x83 (the
  // memo file is never read).
  [[nodiscard]] OpenResult Open(const std::filesystem::path& path, FileError* error,
                                std::string* reason);

  // The field whose name equals `name` without regard to case, or nullptr.
  const DbfField* FindField(std::string_view name) const;

  enum class ReadResult { kRecord, kEnd, kFault };
  // The next record, deletion flag first, in *record. kEnd after the
  // header's count or at an end mark (0x1A); kFault with *reason when the
  // file ends before the count is reached, or cannot be read.
  [[nodiscard]] ReadResult ReadRecord(std::string* record, std::string* reason);

  // The number (from 1) of the record ReadRecord gave last.
  std::int64_t recordNumber() const { return recordNumber_; }
  unsigned char languageByte() const { return languageByte_; }
  const std::vector<DbfField>& fields() const { return fields_; }

 private:
  int fd_ = -1;
  std::int64_t headerLength_ = 0;
  unsigned char languageByte_ = 0;
  std::int64_t recordCount_ = 0;
  int recordLength_ = 0;
  std::int64_t recordNumber_ = 0;
  std::vector<DbfField> fields_;
};

// A record's deletion flag is "*".
bool IsDeletedRecord(std::string_view record);

}  // namespace talvern

#endif  // TALVERN_DBASE_DBF_READER_H_
