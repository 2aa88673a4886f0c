#include <gtest/gtest.h>

#include <string_view>

#include "database/db_status.h"

namespace talvern {
namespace {

struct Case {
  int status;
  std::string_view text;
};

TEST(StatusText, EveryEntryAndTheNoEntryText) {
  const Case kCases[] = {
      {0, "No Error"},
      {1, "Invalid function number"},
      {2, "File not found"},
      {3, "Path not found"},
      {4, "Too many open files"},
      {5, "Access denied"},
      {15, "Invalid drive was specified"},
      {18, "No more files of this type"},
      {19, "Attempt to write on write-protected diskette"},
      {20, "Unknown unit"},
      {21, "Drive not ready"},
      {23, "Data error"},
      {25, "Seek error"},
      {26, "Unknown media type"},
      {27, "Sector not found"},
      {29, "Write fault"},
      {30, "Read fault"},
      {31, "General failure"},
      {80, "File already exists"},
      {100, "Internal Error - Too many segments requested"},
      {101, "Internal Error - Pool segments depleted"},
      {102, "Error in file name"},
      {103, "Erroneous file type"},
      {104, "Invalid file handle"},
      {105, "File not in proper state to perform request"},
      {106, "Error in field name"},
      {107, "No fields have been defined"},
      {108, "Too many fields have been defined"},
      {109, "Field name has already been used"},
      {110, "Error in field length"},
      {111, "Too many decimal places requested"},
      {112, "Total record length is too large for file type"},
      {113, "Erroneous record number or sector address"},
      {114, "Erroneous record string length"},
      {115, "File is not a valid DBF file"},
      {116, "Field number is not valid for file type"},
      {117, "Erroneous value requested for mode"},
      {118, "Internal Error - Bad buffer"},
      {126, "Insuffient memory"},
      {127, "Internal Error - Pool anchor damaged"},
      // No entry: the digits right-aligned in the last of 20 positions.
      {6, "Unknown error -    6"},
      {22, "Unknown error -   22"},
      {24, "Unknown error -   24"},
      {119, "Unknown error -  119"},
      {255, "Unknown error -  255"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.text, StatusText(static_cast<DbStatus>(c.status))) << c.status;
  }
}

}  // namespace
}  // namespace talvern
