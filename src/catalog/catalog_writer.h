// Turns the fields of one database record into the catalog lines a run
// reads back as the same entry.
#ifndef TALVERN_CATALOG_CATALOG_WRITER_H_
#define TALVERN_CATALOG_CATALOG_WRITER_H_

#include <array>
#include <string>

#include "base/error.h"
#include "model/definition.h"

namespace talvern {

// One record's field values as text in code page 437, padding and all,
// indexed by TableRow; a field the database lacks is empty. The size is a
// number field's text (digits, maybe a sign, point and blanks), the date
// YYYYMMDD, blank or 00000000 (none), the offline flag a logical or a
// digit (T, t, Y, y or 1 for an offline entry). Any of the three filled
// with "*" (a number field's empty value) counts as blank.
using RecordFields = std::array<std::string, kFieldCount>;

struct CatalogLines {
  std::string text;  // every line ended by CR LF
  int continuationLines = 0;
};

class CatalogWriter {
 public:
  // Lines of 33 + the description width + 3 characters, but at least 79,
  // so a continuation line holds its 74 columns; the code stands in the
  // last three. Extended lines 1 to the definition's extended-line count
  // are written. Messages name a
  // field as the definition's field table does, which must hold the
  // eleven fields.
  explicit CatalogWriter(const Definition& definition);

  // The entry's lines: its continuation lines from the last that is not
  // blank down to the first, then the main line. An input error ("field
  // NAME: 14 characters, more than the 12 columns of a name") refuses a
  // value that does not fit its columns or that the run would read back
  // differently.
  Result<CatalogLines> WriteEntry(const RecordFields& fields) const;

  // A blank line of the catalog's length: read as a continuation line that
  // belongs to no entry, so it stands for an empty catalog.
  std::string BlankLine() const;

  // The input error "field NAME: REASON" for the field of `row`, as
  // WriteEntry words its own; for faults a caller meets in the same field.
  Error InField(int row, const Error& reason) const;

 private:
  std::array<std::string, kFieldCount> fieldNames_;
  int descriptionWidth_;
  int extendedLineCount_;
  int lineLength_;
};

}  // namespace talvern

#endif  // TALVERN_CATALOG_CATALOG_WRITER_H_
