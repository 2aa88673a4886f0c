// Status codes of the database service and their texts.
#ifndef TALVERN_DBASE_DB_STATUS_H_
#define TALVERN_DBASE_DB_STATUS_H_

#include <cstdint>
#include <string>

#include "disk/file_error.h"

namespace talvern {

// 0 is success; 1-31 are operating-system codes, 80 and up the service's.
// Any value 0-255 is a valid DbStatus, listed here or not.
enum class [[nodiscard]] DbStatus : std::int16_t{
    kOk = 0,
    // The operating system's errors, as the file layer names them.
    kFileNotFound = static_cast<std::int16_t>(DosError::kFileNotFound),
    kPathNotFound = static_cast<std::int16_t>(DosError::kPathNotFound),
    kTooManyOpenFiles = static_cast<std::int16_t>(DosError::kTooManyOpenFiles),
    kAccessDenied = static_cast<std::int16_t>(DosError::kAccessDenied),
    kWriteProtected = static_cast<std::int16_t>(DosError::kWriteProtected),
    kWriteFault = static_cast<std::int16_t>(DosError::kWriteFault),
    kReadFault = static_cast<std::int16_t>(DosError::kReadFault),
    kGeneralFailure = static_cast<std::int16_t>(DosError::kGeneralFailure),
    kFileExists = 80,
    kBadFileName = 102,
    kBadFileType = 103,
    kBadHandle = 104,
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
    kNotDbf = 115,
    kBadFieldNumber = 116,
    kBadMode = 117,
    kOutOfMemory = 126,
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
