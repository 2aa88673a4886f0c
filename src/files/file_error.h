// What an operating-system error on a file means to the run: the code the
// database's statuses give it, and the words a fault message uses.
#ifndef TALVERN_FILES_FILE_ERROR_H_
#define TALVERN_FILES_FILE_ERROR_H_

#include <string>

namespace talvern {

// What was being done when the error came.
enum class FileOperation {
  kOpen,    // opening or reading a file that exists
  kCreate,  // creating a file
  kWrite,   // writing data to an open file
};

// The codes of file errors, numbered as the database's statuses 1 to 31
// number them ("db/LIB: Access denied" is 5).
enum class FileErrorCode {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kWriteProtected = 19,
  kWriteFault = 29,
  kReadFault = 30,
  kGeneralFailure = 31,
};

struct FileError {
  FileErrorCode code = FileErrorCode::kGeneralFailure;
  // The file or a folder on its path is missing.
  bool missing = false;
  // The disk, the quota or the file-size limit is full.
  bool diskFull = false;
  // The name is held by something other than a regular file: a folder, a
  // named pipe, a device or a socket.
  bool notAFile = false;
  // The file system refuses the name itself: too long, or not in its
  // encoding. No FileErrorCode says this; the system's words do.
  bool nameRefused = false;
  // The system's words for the error ("Permission denied").
  std::string text;
};

// The meaning of `errorNumber` (an errno value) met during `operation`.
FileError DescribeFileError(int errorNumber, FileOperation operation);

}  // namespace talvern

#endif  // TALVERN_FILES_FILE_ERROR_H_
