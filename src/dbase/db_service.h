// Writes dBASE III data files: create from a field table, then append records.
#ifndef TALVERN_DBASE_DB_SERVICE_H_
#define TALVERN_DBASE_DB_SERVICE_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "dbase/db_status.h"
#include "dbase/field_rules.h"
#include "disk/clock.h"
#include "disk/file_error.h"

namespace talvern {

class FileSystem;

using DbHandle = std::int16_t;

// The one file kind offered: a dBASE III data file without memo.
constexpr int kDbaseThree = 3;

// How OpenFile opens a file, with the numbers the service has always used.
enum class OpenMode {
  kCreate = 2,  // creates an empty file, replacing one of that name
  kWrite = 4,   // opens an existing file for appending records
};

// How CloseFile ends a file.
enum class CloseMode {
  kNormal = 0,        // header brought up to date; a failed rewrite is reported
  kAfterFailure = 1,  // header brought up to date; a failed rewrite is ignored
  kKeepHeader = 2,    // header left alone
};

struct DbFileInfo {
  int kind = 0;
  bool hasMemo = false;
  double recordCount = 0;
  int fieldCount = 0;
  int recordLength = 0;
  CalendarDate lastUpdate;
};

// The status for an operating-system error met during `operation`.
DbStatus StatusFromErrno(int errorNumber, FileOperation operation);

// The host path of the database `name` names, as OpenFile finds it: spaces
// removed and letters upper-cased in the last component, ".DBF" appended
// when it holds no ".". Empty when no file name is left.
std::string DatabasePath(const FileSystem& files, std::string_view name);

class DbService {
 public:
  // `files` resolves names; `today` gives the header's update date. Both
  // must outlive this object.
  DbService(const FileSystem& files, std::function<CalendarDate()> today);
  ~DbService();
  DbService(const DbService&) = delete;
  DbService& operator=(const DbService&) = delete;

  // DatabasePath of `name`; empty when no file name is left (OpenFile then
  // reports kBadFileName).
  std::string OutputPath(std::string_view name) const;

  // Kind kDbaseThree only, opened as `mode` says. Sets *handle.
  DbStatus OpenFile(DbHandle* handle, std::string_view name, int kind, OpenMode mode);
  // OpenFile for a host path taken as it stands, without the name rules
  // (the run writes its database under a temporary name).
  DbStatus OpenHostFile(DbHandle* handle, const std::filesystem::path& path, int kind,
                        OpenMode mode);
  // Defines field `number` (1, 2, ... in order) of a file being created.
  DbStatus DefineField(DbHandle handle, int number, std::string_view name, std::string_view type,
                       int width, int decimals);
  // Writes the header, its 0x0D terminator and the end mark.
  DbStatus EndDefinition(DbHandle handle);
  // Writes held data back and closes; sets *handle to 0. kNormal and
  // kAfterFailure rewrite the header's date and record count when records
  // were written; kNormal reports a failed rewrite (file left open),
  // kAfterFailure ignores it; kKeepHeader leaves the header alone.
  // Whatever failed before, kAfterFailure leaves a whole file: the header
  // counts the records wholly on disk, the end mark follows them (the last
  // record gives way to it when there is no room for one byte more), and
  // a file whose header was never completed is left empty.
  DbStatus CloseFile(DbHandle* handle, CloseMode mode);
  DbStatus FileInfo(DbHandle handle, DbFileInfo* info);
  // Number 0 appends and is replaced by the new record's number. The text
  // must be exactly the record length, deletion flag first.
  DbStatus WriteRecord(DbHandle handle, double* recordNumber, std::string_view text);

 private:
  struct OpenDatabase;
  // The checks and opening shared by OpenFile and OpenHostFile; an empty
  // `path` gives kBadFileName.
  DbStatus Open(DbHandle* handle, const std::string& path, int kind, OpenMode mode);
  // The open database with this handle, or nullptr.
  OpenDatabase* Find(DbHandle handle) const;

  const FileSystem& files_;
  std::function<CalendarDate()> today_;
  std::unique_ptr<OpenDatabase> open_;
  DbHandle nextHandle_ = 1;
};

}  // namespace talvern

#endif  // TALVERN_DBASE_DB_SERVICE_H_
