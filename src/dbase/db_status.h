// The database writer's status codes and their texts ("db/LIB: ...").
#ifndef TALVERN_DBASE_DB_STATUS_H_
#define TALVERN_DBASE_DB_STATUS_H_

#include <cstdint>
#include <string>

#include "files/file_error.h"

namespace talvern {

// 0 is success; 1-31 are operating-system codes, 100 and up the writer's
// own. Any value 0-255 is a valid DbStatus, listed here or not: the table
// of texts holds statuses that nothing here gives.
enum class [[nodiscard]] DbStatus : std::int16_t{
    kOk = 0,
    // The operating system's errors, as the file layer names them.
    kFileNotFound = static_cast<std::int16_t>(FileErrorCode::kFileNotFound),
    kPathNotFound = static_cast<std::int16_t>(FileErrorCode::kPathNotFound),
    kTooManyOpenFiles = static_cast<std::int16_t>(FileErrorCode::kTooManyOpenFiles),
    kAccessDenied = static_cast<std::int16_t>(FileErrorCode::kAccessDenied),
    kWriteProtected = static_cast<std::int16_t>(FileErrorCode::kWriteProtected),
    kWriteFault = static_cast<std::int16_t>(FileErrorCode::kWriteFault),
    kReadFault = static_cast<std::int16_t>(FileErrorCode::kReadFault),
    kGeneralFailure = static_cast<std::int16_t>(FileErrorCode::kGeneralFailure),
    kBadFileName = 102,
    kBadFileType = 103,
    kBadState = 105,
    kBadFieldName = 106,
    kNoFields = 107,
    kTooManyFields = 108,
    kFieldNameUsed = 109,
    kBadFieldLength = 110,
    kTooManyDecimals = 111,
    kRecordTooLong = 112,
    kBadRecordNumber = 113,
    kBadRecordLength = 114,
};

// The status's text; a value without an entry gives "Unknown error -" and
// its digits right-aligned in 20 characters ("Unknown error -    6").
std::string StatusText(DbStatus status);

// The status the database reports for a failed file operation: the
// system's error as the file layer names it.
inline DbStatus StatusOf(const FileError& error) {
  return static_cast<DbStatus>(error.code);
}

// The line the failure exit shows for a status: "db/LIB: " and its text.
std::string FailureMessage(DbStatus status);

}  // namespace talvern

#endif  // TALVERN_DBASE_DB_STATUS_H_
