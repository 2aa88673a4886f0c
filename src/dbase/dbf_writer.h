// Writes a dBASE III data file: the header from a field table, then records
// appended one by one.
#ifndef TALVERN_DBASE_DBF_WRITER_H_
#define TALVERN_DBASE_DBF_WRITER_H_

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "commit/durable_file.h"
#include "commit/output_file.h"
#include "dates/dates.h"

namespace talvern {

struct FieldSpec;

class DbfWriter {
 public:
  // `today` gives the header's date of last update, at creation and at
  // the close; `file` is where the database is written.
  explicit DbfWriter(std::function<CalendarDate()> today,
                     std::unique_ptr<OutputFile> file = std::make_unique<DurableFile>());
  // A file still open is closed as after a failure, and removed unless it
  // was committed.
  ~DbfWriter();
  DbfWriter(const DbfWriter&) = delete;
  DbfWriter& operator=(const DbfWriter&) = delete;

  // Starts the file that is to replace `target` (on the disk, a DurableFile:
  // written under a temporary name beside it, a device, named pipe or
  // socket at `target` refused), and writes its header with `fields` (no
  // decimals).
  // `shownName` is how messages name the file. A failure the database has a
  // status for gives its text ("db/LIB: Access denied"; an empty `target`,
  // "db/LIB: Error in file name"); one it has none for, the system's words
  // ("Cannot write NAME: File name too long"). A field the database rules
  // refuse, a name used twice, more than 128 fields or a record longer than
  // 4000 bytes give the database's status text ("db/LIB: Field name has
  // already been used").
  Status Create(const std::filesystem::path& target, std::string shownName,
                const std::vector<FieldSpec>& fields);
  // Appends a record: exactly the record length, deletion flag first.
  // Records are held and written in blocks of 64 KiB of the file.
  Status Append(std::string_view record);

  // Writes what is held, then the end mark after the last record, and
  // brings the header's date and record count up to date. The file is then
  // whole, to be committed (output()); until then its target is untouched.
  Status Close();

  // Closes after a failure, whatever failed before, leaving a whole file:
  // the header counts the records wholly on disk, the end mark follows them
  // (the last record gives way to it when there is no room for one byte
  // more), and a file whose header was never completed is left empty.
  void CloseAfterFailure();

  // Closes as after a failure and removes the temporary file, leaving the
  // target as it was; does nothing once committed.
  void Discard();

  // The file being written, for a caller that commits it after Close along
  // with other files (RunOutputs::Commit).
  OutputFile& output() { return *output_; }
  const OutputFile& output() const { return *output_; }

 private:
  // Writes the first `length` held bytes (all of them by default); what
  // reached the disk leaves the buffer even when the write then failed.
  Status Flush(std::size_t length = std::string::npos);
  // The end mark after the last whole record on disk, the file cut after
  // it, and the header's date and count rewritten.
  Status FinishRecords(bool makeRoom);
  std::uint32_t RecordsOnDisk() const;

  std::function<CalendarDate()> today_;
  std::unique_ptr<OutputFile> output_;
  // From the file's opening in Create to the close.
  bool open_ = false;
  bool headerWritten_ = false;
  int recordLength_ = 1;  // the deletion flag
  int headerLength_ = 0;
  // Records accepted so far, whether on disk yet or still held.
  std::uint32_t recordCount_ = 0;
  // Appended bytes not yet written, and the file offset they belong at;
  // everything before `pendingStart_` is on disk.
  std::string pending_;
  off_t pendingStart_ = 0;
};

}  // namespace talvern

#endif  // TALVERN_DBASE_DBF_WRITER_H_
