// Reads any dBASE III data file: header, field descriptors, records.
#ifndef TALVERN_DBASE_DBF_READER_H_
#define TALVERN_DBASE_DBF_READER_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace talvern {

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

  // Opens the file and reads its header; `shownName` is how messages name
  // it. Version byte 0x03 or 0x83 (the memo file is never read). An input
  // error when the file cannot be opened or read, is no dBASE III file, has
  // a damaged header, or holds another number of records than the header
  // counts: fewer, or whole records more ("the header counts 1 record but
  // the file holds 2"). The end mark and zero bytes may follow the last.
  Status Open(const std::filesystem::path& path, std::string shownName);

  // The field whose name equals `name` without regard to case, or nullptr.
  const DbfField* FindField(std::string_view name) const;

  // Reads the next record, deletion flag first, into *record and gives
  // true; false after the header's count. An input error, naming the
  // record, for a deletion flag other than a space or "*" (an end mark
  // where the count says a record stands), or when the file cannot be
  // read or has shrunk.
  Result<bool> ReadRecord(std::string* record);

  // The number (from 1) of the record ReadRecord gave last.
  std::int64_t recordNumber() const { return recordNumber_; }
  unsigned char languageByte() const { return languageByte_; }
  const std::vector<DbfField>& fields() const { return fields_; }

 private:
  // "SHOWN: reason".
  Error Fault(const std::string& reason) const;
  // "SHOWN: the header counts N records but the file holds HELD".
  Error CountFault(std::int64_t held) const;
  // The header's count against a file of `fileSize` bytes.
  Status CheckCount(std::int64_t fileSize);

  int fd_ = -1;
  std::string shownName_;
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
