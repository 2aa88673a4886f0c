// Turns the fields of one database record into the catalog lines a run
// reads back as the same entry.
#ifndef TALVERN_CATALOG_CATALOG_WRITER_H_
#define TALVERN_CATALOG_CATALOG_WRITER_H_

#include <string>
#include <vector>

#include "model/definition.h"

namespace talvern {

// One record's field values as text in code page 437, padding and all.
struct RecordFields {
  std::string name;
  std::string size;  // type N: digits, maybe a sign, point and blanks
  std::string date;  // type D: YYYYMMDD, or blank
  std::string description;
  std::string code;
  std::vector<std::string> extendedLines;  // EXT1 to EXT5; missing fields blank
  std::string offline;                     // type L: T, t, Y or y for an offline entry
};

struct FieldFault {
  int row = 0;         // the field table row at fault
  std::string reason;  // "14 characters, more than the 12 columns of a name"
};

class CatalogWriter {
 public:
  // Lines of 33 + descriptionWidth + 3 characters; extended lines 1 to
  // extendedLineCount are written.
  CatalogWriter(int descriptionWidth, int extendedLineCount);

  // Appends the entry's lines, each ended by CR LF, to *lines: its
  // continuation lines from the last that is not blank down to the first,
  // then the main line. Refuses, with *fault, a value that does not fit
  // its columns or that the run would read back differently.
  [[nodiscard]] bool WriteEntry(const RecordFields& fields, std::string* lines,
                                int* continuationLines, FieldFault* fault) const;

  // A blank line of the catalog's length: read as a continuation line that
  // belongs to no entry, so it stands for an empty catalog.
  std::string BlankLine() const;

  int lineLength() const { return lineLength_; }

 private:
  int descriptionWidth_;
  int extendedLineCount_;
  int lineLength_;
  int extendedColumns_;  // text columns of a continuation line, from column 3
};

}  // namespace talvern

#endif  // TALVERN_CATALOG_CATALOG_WRITER_H_
