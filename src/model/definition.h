// What the definition file TALVERN.DEF yields for a run.
#ifndef TALVERN_MODEL_DEFINITION_H_
#define TALVERN_MODEL_DEFINITION_H_

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace talvern {

// The fields a run writes, in this order, and their widths: name, size,
// date, description, code, five extended lines and the offline flag. The
// field table must begin with these; entries beyond them are never used.
// The widths of the texts an entry carries, and so the catalog's columns
// for them, are taken from here.
inline constexpr std::array<int, 11> kFieldWidths = {12, 9, 8, 43, 3, 74, 74, 74, 74, 74, 1};
inline constexpr std::size_t kFieldCount = kFieldWidths.size();

// The rows of the field table, counted from 0.
enum TableRow {
  kNameRow = 0,
  kSizeRow = 1,
  kDateRow = 2,
  kDescriptionRow = 3,
  kCodeRow = 4,
  kFirstExtendedRow = 5,  // EXT1; EXT5 is row 9
  kOfflineRow = 10,
};
inline constexpr int kExtendedFields = kOfflineRow - kFirstExtendedRow;

// An entry's name (upper case, trailing spaces kept), its code, one of its
// extended lines, and the description's usual width.
inline constexpr std::size_t kNameWidth = kFieldWidths[kNameRow];
inline constexpr std::size_t kCodeWidth = kFieldWidths[kCodeRow];
inline constexpr std::size_t kExtendedLineWidth = kFieldWidths[kFirstExtendedRow];
inline constexpr std::size_t kStandardDescriptionWidth = kFieldWidths[kDescriptionRow];

// One output field: name, dBASE type letter and width.
struct FieldSpec {
  std::string name;
  std::string type;
  int length = 0;
};

struct Definition {
  std::string catalogName;
  std::string defaultCode;
  int descriptionWidth = 0;
  // Padded with spaces to descriptionWidth once the file has been read.
  std::string defaultDescription;
  int extendedLineCount = 0;
  std::string databaseName;
  // As read; rounded (halves to even) wherever it is used.
  double fieldCount = 0;
  std::vector<FieldSpec> fields;
  // The TALVERN.DEF line on which each entry of `fields` begins.
  std::vector<int> fieldLines;
  // Directory prefixes, searched in this order; a name is appended directly.
  std::vector<std::string> searchList;
  // The TALVERN.DEF line of each entry of `searchList`.
  std::vector<int> searchListLines;
};

}  // namespace talvern

#endif  // TALVERN_MODEL_DEFINITION_H_
