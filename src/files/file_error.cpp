/*
 * Turns an errno value into a FileError by one pass over a constant table. A row holds one number,
 * a code for each FileOperation, and two flags that apply whatever the operation was;
 * DescribeFileError takes the text from strerror and copies the row that matches. It leaves
 * notAFile unset, since that comes from a file's mode and not from an errno value.
 */
#include "files/file_error.h"

#include <cerrno>
#include <cstring>

namespace talvern {

namespace {

using Code = FileErrorCode;

struct ErrorRow {
  int errorNumber;
  Code whenOpening;
  Code whenCreating;
  Code whenWriting;
  bool missing;
  bool diskFull;
};

// Creating a file fails with ENOENT only when a folder on its path is
// missing; a full disk is a write fault while data goes out, a general
// failure otherwise.
constexpr ErrorRow kErrors[] = {
    {ENOENT, Code::kFileNotFound, Code::kPathNotFound, Code::kFileNotFound, true, false},
    {ENOTDIR, Code::kPathNotFound, Code::kPathNotFound, Code::kPathNotFound, true, false},
    {EMFILE, Code::kTooManyOpenFiles, Code::kTooManyOpenFiles, Code::kTooManyOpenFiles, false,
     false},
    {ENFILE, Code::kTooManyOpenFiles, Code::kTooManyOpenFiles, Code::kTooManyOpenFiles, false,
     false},
    {EACCES, Code::kAccessDenied, Code::kAccessDenied, Code::kAccessDenied, false, false},
    {EPERM, Code::kAccessDenied, Code::kAccessDenied, Code::kAccessDenied, false, false},
    {EISDIR, Code::kAccessDenied, Code::kAccessDenied, Code::kAccessDenied, false, false},
    {EROFS, Code::kWriteProtected, Code::kWriteProtected, Code::kWriteProtected, false, false},
    {ENOSPC, Code::kGeneralFailure, Code::kWriteFault, Code::kWriteFault, false, true},
    {EDQUOT, Code::kGeneralFailure, Code::kWriteFault, Code::kWriteFault, false, true},
    {EFBIG, Code::kGeneralFailure, Code::kWriteFault, Code::kWriteFault, false, true},
    {EIO, Code::kReadFault, Code::kWriteFault, Code::kWriteFault, false, false},
};

}  // namespace

FileError DescribeFileError(int errorNumber, FileOperation operation) {
  FileError error;
  error.text = std::strerror(errorNumber);
  // Neither number has a row in the table, so the code stays kGeneralFailure and this flag is what
  // marks them.
  error.nameRefused = errorNumber == ENAMETOOLONG || errorNumber == EILSEQ;
  for (const ErrorRow& row : kErrors) {
    if (row.errorNumber != errorNumber) {
      continue;
    }
    // For ENOENT, kOpen gives kFileNotFound and kCreate gives kPathNotFound, while missing is set
    // for both.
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
    // A number without a row, such as ELOOP, never gets here and keeps the defaults:
    // kGeneralFailure, neither missing nor diskFull.
    break;
  }
  return error;
}

}  // namespace talvern
