// What the definition file TALVERN.DEF yields for a run.
#ifndef TALVERN_MODEL_DEFINITION_H_
#define TALVERN_MODEL_DEFINITION_H_

#include <string>
#include <vector>

namespace talvern {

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
