// Writes a definition as TALVERN.DEF holds it, for the reader to read back.
#ifndef TALVERN_DEFINITION_DEFINITION_WRITER_H_
#define TALVERN_DEFINITION_DEFINITION_WRITER_H_

#include <string>

#include "base/error.h"
#include "model/definition.h"

namespace talvern {

// The lines of `definition` in the shipped example's form, CR LF ended:
// each of the first seven values followed by two spaces and words saying
// what it is, the field table one field a line, the search-list count with
// its words, then one search folder a line. A folder holding a comma, or
// blanks at either end, is written in double quotes. An input error for a
// value the reader would read back otherwise: a text before which a space
// would end it (lines 1, 2 and 6), a default description without its
// closing ">" or holding one before it, a folder holding a double quote or
// a line end.
Result<std::string> DefinitionFileText(const Definition& definition);

}  // namespace talvern

#endif  // TALVERN_DEFINITION_DEFINITION_WRITER_H_
