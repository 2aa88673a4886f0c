#include "files/input_fault.h"

#include "files/file_error.h"

namespace talvern {

Error InputFaultError(std::string_view message, std::string_view file, int line,
                      std::string_view reason) {
  std::string text(message);
  if (line > 0) {
    text.append(" in ").append(file).append(" line ").append(std::to_string(line));
  } else if (!file.empty()) {
    text.append(": ").append(file);
  }
  if (!reason.empty()) {
    // With neither a line nor a file, the reason follows the message directly, as in "Overflow:
    // REASON".
    if (line > 0 || !file.empty()) {
      text.append(" (").append(reason).append(")");
    } else {
      text.append(": ").append(reason);
    }
  }
  return InputError(std::move(text));
}

Error OpenFaultError(const std::string& file, const FileError& error) {
  if (error.notAFile) {
    return InputFaultError(kPathFileAccessMessage, file, 0, error.text);
  }
  // An empty reason makes InputFaultError leave out the brackets.
  return InputFaultError(kFileNotFoundMessage, file, 0, error.missing ? "" : error.text);
}

Error UnresolvedFaultError(std::string_view file, const Error& error) {
  return InputFaultError(kPathFileAccessMessage, file, 0, error.text);
}

}  // namespace talvern
