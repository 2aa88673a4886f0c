/*
 * Turns an errno value from opening, creating or writing a file into a FileError. A constant table
 * gives each listed number one DosError per operation and two flags; DescribeFileError searches it
 * row by row and takes the column that fits the operation. The system's message text is set for
 * every number, listed or not.
 */
#include "disk/file_error.h"

#include <cerrno>
#include <cstring>

namespace talvern {

namespace {

// One errno number and its meaning for each FileOperation. EIO shows the need for three codes:
// kReadFault when opening, kWriteFault when creating or writing.
struct ErrorRow {
  int errorNumber;
  DosError whenOpening;
  DosError whenCreating;
  DosError whenWriting;
  bool missing;
  bool diskFull;
};

// Creating a file fails with ENOENT only when a folder on its path is
// missing; a full disk is a write fault while data goes out, a general
// failure otherwise.
constexpr ErrorRow kErrors[] = {
    {ENOENT, DosError::kFileNotFound, DosError::kPathNotFound, DosError::kFileNotFound, true,
     false},
    {ENOTDIR, DosError::kPathNotFound, DosError::kPathNotFound, DosError::kPathNotFound, true,
     false},
    {EMFILE, DosError::kTooManyOpenFiles, DosError::kTooManyOpenFiles, DosError::kTooManyOpenFiles,
     false, false},
    {ENFILE, DosError::kTooManyOpenFiles, DosError::kTooManyOpenFiles, DosError::kTooManyOpenFiles,
     false, false},
    {EACCES, DosError::kAccessDenied, DosError::kAccessDenied, DosError::kAccessDenied, false,
     false},
    {EPERM, DosError::kAccessDenied, DosError::kAccessDenied, DosError::kAccessDenied, false,
     false},
    {EISDIR, DosError::kAccessDenied, DosError::kAccessDenied, DosError::kAccessDenied, false,
     false},
    {EROFS, DosError::kWriteProtected, DosError::kWriteProtected, DosError::kWriteProtected, false,
     false},
    {ENOSPC, DosError::kGeneralFailure, DosError::kWriteFault, DosError::kWriteFault, false, true},
    {EDQUOT, DosError::kGeneralFailure, DosError::kWriteFault, DosError::kWriteFault, false, true},
    {EFBIG, DosError::kGeneralFailure, DosError::kWriteFault, DosError::kWriteFault, false, true},
    {EIO, DosError::kReadFault, DosError::kWriteFault, DosError::kWriteFault, false, false},
};

}  // namespace

FileError DescribeFileError(int errorNumber, FileOperation operation) {
  FileError error;
  error.text = std::strerror(errorNumber);
  // Neither number has a row in kErrors, so the loop below adds nothing for them.
  error.nameRefused = errorNumber == ENAMETOOLONG || errorNumber == EILSEQ;
  for (const ErrorRow& row : kErrors) {
    if (row.errorNumber != errorNumber) {
      continue;
    }
    switch (operation) {
      case FileOperation::kOpen:
        error.code = row.whenOpening;
        break;
      case FileOperation::kCreate:
        error.code = row.whenCreating;
        break;
      case FileOperation::kWrite:
        error.code = row.whenWriting;
        break;
    }
    error.missing = row.missing;
    error.diskFull = row.diskFull;
    // Ends the search, as the breaks above leave only the switch. A number without a row never
    // gets here: its code, missing and diskFull stay as FileError sets them up.
    break;
  }
  return error;
}

}  // namespace talvern
