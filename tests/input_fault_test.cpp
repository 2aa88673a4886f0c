/*
 * Checks the exact wording of input errors: a table drives InputFaultError directly, and
 * hand-filled FileError values drive OpenFaultError, so no real file has to fail.
 */
#include "files/input_fault.h"

#include <gtest/gtest.h>

#include <string>

#include "files/file_error.h"

namespace talvern {
namespace {

TEST(InputFault, PlaceAndReasonFollowTheMessage) {
  struct Case {
    const char* message;
    const char* file;
    int line;
    const char* reason;
    std::string text;
  };
  const Case kCases[] = {
      {kOverflowMessage, "TALVERN.DEF", 3, "width over 255",
       "Overflow in TALVERN.DEF line 3 (width over 255)"},
      {kInputPastEndMessage, "QEL.TXT", 12, "", "Input past end of file in QEL.TXT line 12"},
      {kFileNotFoundMessage, "QEL.TXT", 0, "", "File not found: QEL.TXT"},
      {kFileNotFoundMessage, "QEL.TXT", 0, "Permission denied",
       "File not found: QEL.TXT (Permission denied)"},
      // Without a file the reason follows the message directly.
      {kDeviceErrorMessage, "", 0, "Input/output error", "Device I/O error: Input/output error"},
      {kIllegalFunctionCallMessage, "", 0, "", "Illegal function call"},
  };
  for (const Case& c : kCases) {
    Error error = InputFaultError(c.message, c.file, c.line, c.reason);
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
    EXPECT_EQ(ErrorKind::kInput, error.kind);
    EXPECT_EQ(c.text, error.text);
  }
}

TEST(InputFault, OpenFaultGivesTheReasonUnlessTheFileIsMissing) {
  FileError missing;
  missing.code = FileErrorCode::kFileNotFound;
  missing.missing = true;
  // Filled in so that the comparison fails if this reason leaks into the message.
  missing.text = "No such file or directory";
  EXPECT_EQ("File not found: CAT.QEL", OpenFaultError("CAT.QEL", missing).text);

  FileError denied;
  denied.code = FileErrorCode::kAccessDenied;
  denied.text = "Permission denied";
  // The message still begins "File not found" for a denied file; only the bracketed reason tells
  // the two apart.
  EXPECT_EQ("File not found: CAT.QEL (Permission denied)", OpenFaultError("CAT.QEL", denied).text);
}

}  // namespace
}  // namespace talvern
