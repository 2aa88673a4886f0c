// Lays each entry out as one 447-character record and appends it.
#ifndef TALVERN_DBASE_RECORD_WRITER_H_
#define TALVERN_DBASE_RECORD_WRITER_H_

#include <array>
#include <numeric>
#include <string>
#include <string_view>

#include "dbase/db_service.h"
#include "model/definition.h"

namespace talvern {

struct CatalogEntry;

constexpr int kRecordLength = 447;

static_assert(1 + std::accumulate(kFieldWidths.begin(), kFieldWidths.end(), 0) == kRecordLength);

class RecordWriter {
 public:
  // `db` must outlive this object. `handle` is the output database opened
  // for writing.
  RecordWriter(DbService& db, DbHandle handle, int extendedLineCount);
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  enum class Result { kNothingWritten, kWritten, kFailed };

  // Writes nothing at the first call of a run, nor for an entry not found.
  // Otherwise places the entry into the record buffer, appends it and sets
  // entry->offline to 'T': kWritten, and the caller counts the record
  // placed and notes its name as known. kFailed, with the message to show in
  // *failure, when a size does not fit or the database reports a status
  // other than 0.
  [[nodiscard]] Result HandOver(CatalogEntry* entry, std::string* failure);

  // The buffer as the last record left it.
  const std::string& buffer() const { return buffer_; }

 private:
  void Place(int position, int width, std::string_view value);

  DbService& db_;
  DbHandle handle_;
  int extendedLineCount_;
  std::string buffer_ = std::string(kRecordLength, ' ');
  bool firstWrite_ = true;
};

}  // namespace talvern

#endif  // TALVERN_DBASE_RECORD_WRITER_H_
