/*
 * Builds the text of an input error from a message, a place and a reason, and wraps it as an
 * Error.
 */
#include "disk/input_fault.h"

#include "disk/file_error.h"

namespace talvern {

std::string DescribeFault(const InputFault& fault) {
  std::string text = fault.message;
  if (fault.line > 0) {
    text += " in " + fault.file + " line " + std::to_string(fault.line);
  } else if (!fault.file.empty()) {
    text += ": " + fault.file;
  }
  if (!fault.reason.empty()) {
    text += fault.line > 0 || !fault.file.empty() ? " (" + fault.reason + ")" : ": " + fault.reason;
  }
  return text;
}

InputFault OpenFault(const std::string& file, const FileError& error) {
  if (error.notAFile) {
    return InputFault{kPathFileAccessMessage, file, 0, error.text};
  }
  // A missing file gets no reason, so the text ends with its name.
  return InputFault{kFileNotFoundMessage, file, 0, error.missing ? "" : error.text};
}

Error InputFaultError(std::string_view message, std::string_view file, int line,
                      std::string_view reason) {
  return InputError(DescribeFault(
      InputFault{std::string(message), std::string(file), line, std::string(reason)}));
}

Error OpenFaultError(const std::string& file, const FileError& error) {
  return InputError(DescribeFault(OpenFault(file, error)));
}

}  // namespace talvern
