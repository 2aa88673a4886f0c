// A fault of the definition file or the catalog, which stops the run.
#ifndef TALVERN_FILES_INPUT_FAULT_H_
#define TALVERN_FILES_INPUT_FAULT_H_

#include <string>
#include <string_view>

#include "base/error.h"

namespace talvern {

struct FileError;

// The messages of input faults.
inline constexpr char kFileNotFoundMessage[] = "File not found";
inline constexpr char kInputPastEndMessage[] = "Input past end of file";
inline constexpr char kIllegalFunctionCallMessage[] = "Illegal function call";
inline constexpr char kOverflowMessage[] = "Overflow";
inline constexpr char kDeviceErrorMessage[] = "Device I/O error";
inline constexpr char kPathFileAccessMessage[] = "Path/File access error";
inline constexpr char kBadRecordLengthMessage[] = "Bad record length";

// The input error of a fault: "MESSAGE in FILE line N (REASON)", or
// "MESSAGE: FILE (REASON)" when no line applies (line 0); the reason and
// its brackets only when there is one ("File not found: QEL.TXT").
Error InputFaultError(std::string_view message, std::string_view file, int line = 0,
                      std::string_view reason = "");
// The fault of an input `file` that could not be opened: "File not found",
// with the system's reason unless the file is simply missing;
// "Path/File access error" and its kind when the name holds no regular file.
Error OpenFaultError(const std::string& file, const FileError& error);
// The fault of an input `file` whose name FileSystem::Resolve could not
// resolve (`error`): "Path/File access error: FILE (FOLDER: REASON)".
Error UnresolvedFaultError(std::string_view file, const Error& error);

}  // namespace talvern
#endif  // TALVERN_FILES_INPUT_FAULT_H_
