// A fault of the definition file or the catalog, which stops the run.
#ifndef TALVERN_RUN_INPUT_FAULT_H_
#define TALVERN_RUN_INPUT_FAULT_H_

#include <string>

namespace talvern {

// The messages of input faults.
inline constexpr char kFileNotFound[] = "File not found";
inline constexpr char kInputPastEnd[] = "Input past end of file";
inline constexpr char kIllegalFunctionCall[] = "Illegal function call";
inline constexpr char kOverflow[] = "Overflow";
inline constexpr char kDeviceError[] = "Device I/O error";

struct InputFault {
  std::string message;  // "File not found", "Input past end of file", ...
  std::string file;     // the file as the user named it
  int line = 0;         // 0: no line applies
  std::string reason;   // optional detail after the place
};

// The one line the user sees: "MESSAGE in FILE line N: REASON", or
// "MESSAGE: FILE" when no line applies (so "File not found: QEL.TXT").
std::string DescribeFault(const InputFault& fault);

}  // namespace talvern

#endif  // TALVERN_RUN_INPUT_FAULT_H_
