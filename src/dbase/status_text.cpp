#include <string_view>

#include "dbase/db_status.h"

namespace talvern {

namespace {

struct StatusEntry {
  int status;
  std::string_view text;
};

// The texts are shown to the operator exactly as written here, spelling
// included.
constexpr StatusEntry kStatusTable[] = {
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
};

// 15 characters of text and five spaces that the digits overwrite from
// the right.
constexpr std::string_view kNoEntryText = "Unknown error -     ";

}  // namespace

std::string StatusText(DbStatus status) {
  const int value = static_cast<int>(status);
  for (const StatusEntry& entry : kStatusTable) {
    if (entry.status == value) {
      return std::string(entry.text);
    }
  }
  std::string text(kNoEntryText);
  const std::string digits = std::to_string(value);
  // Statuses are 0 to 255, whose digits always fit the five spaces;
  // a value wider than that is written in full rather than cut.
  if (digits.size() <= 5) {
    text.replace(text.size() - digits.size(), digits.size(), digits);
  } else {
    text = std::string(kNoEntryText.substr(0, 15)) + digits;
  }
  return text;
}

std::string FailureMessage(DbStatus status) {
  return "db/LIB: " + StatusText(status);
}

}  // namespace talvern
