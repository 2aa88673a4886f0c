// The rules a dBASE III field must keep: its name, type letter, width and
// decimals.
#ifndef TALVERN_DBASE_FIELD_RULES_H_
#define TALVERN_DBASE_FIELD_RULES_H_

#include <string>
#include <string_view>

#include "dbase/db_status.h"

namespace talvern {

// A field name as the database stores it: spaces dropped, letters
// upper-cased. Empty when the name breaks the rules (1 to 10 letters,
// digits or "_", not first a digit).
std::string StoredFieldName(std::string_view name);
// A type as the database reads it: spaces dropped, letters upper-cased.
std::string FieldTypeLetter(std::string_view type);
// What the database says of one field taken alone: its name, type letter,
// width and decimals. Whether the name is used already and whether the
// record grows too long are left to the database.
DbStatus CheckField(std::string_view name, std::string_view type, int width, int decimals);

}  // namespace talvern

#endif  // TALVERN_DBASE_FIELD_RULES_H_
