// The rules a dBASE III field must keep: its name, type letter, width and
// decimals.
#ifndef TALVERN_DBASE_FIELD_RULES_H_
#define TALVERN_DBASE_FIELD_RULES_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/db_status.h"
#include "model/definition.h"

namespace talvern {

// The widths a field may have: a C field 1 to 254, an N field 1 to 19, a
// D field 8 (YYYYMMDD) and an L field 1.
inline constexpr int kMaxCharacterWidth = 254;
inline constexpr int kMaxNumericWidth = 19;
inline constexpr int kDateFieldWidth = 8;
inline constexpr int kLogicalFieldWidth = 1;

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
// What the database says of field `index` of `fields` (no decimals), given
// the fields before it: CheckField's rules, then kFieldNameUsed when an
// earlier field stores the same name, whose index goes to *sameName.
DbStatus CheckFieldAmong(const std::vector<FieldSpec>& fields, std::size_t index,
                         std::size_t* sameName = nullptr);

}  // namespace talvern

#endif  // TALVERN_DBASE_FIELD_RULES_H_
