/*
 * Decides whether a field definition is acceptable and gives the first broken rule as a status.
 * Checks run in a fixed order: name, type, width, decimals, then a clash with an earlier field.
 * Names and types are normalised before they are judged, and nothing is kept between calls.
 */
#include "dbase/field_rules.h"

#include "files/file_system.h"

namespace talvern {

namespace {

constexpr size_t kMaxFieldNameLength = 10;
constexpr int kMaxDecimals = 15;

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

DbStatus CheckWidth(char type, int width, int decimals) {
  bool widthOk = false;
  switch (type) {
    case 'C':
      widthOk = width >= 1 && width <= kMaxCharacterWidth;
      break;
    case 'N':
      widthOk = width >= 1 && width <= kMaxNumericWidth;
      break;
    case 'L':
      widthOk = width == kLogicalFieldWidth;
      break;
    case 'D':
      widthOk = width == kDateFieldWidth;
      break;
    default:
      // An unknown type letter admits no width at all.
      return DbStatus::kBadFieldLength;
  }
  if (!widthOk) {
    return DbStatus::kBadFieldLength;
  }
  if (decimals < 0) {
    return DbStatus::kTooManyDecimals;
  }
  // Width 5 admits up to 3 decimals; at width 19 the cap of 15 applies before the 17 that would
  // fit.
  if (decimals > 0) {
    // Only numbers have decimals, and they need a digit and the point
    // besides.
    if (type != 'N' || decimals > kMaxDecimals || decimals > width - 2) {
      return DbStatus::kTooManyDecimals;
    }
  }
  return DbStatus::kOk;
}

}  // namespace

// Length and first character are judged after spaces are dropped, so "unit no" becomes "UNITNO"
// and " 1A" is refused for its digit. An accepted name is never empty, which lets callers treat ""
// as refusal.
std::string StoredFieldName(std::string_view name) {
  std::string stored;
  for (char c : name) {
    if (c == ' ') {
      continue;
    }
    if (!IsLetter(c) && !IsDigit(c) && c != '_') {
      return "";
    }
    stored += c;
  }
  if (stored.empty() || stored.size() > kMaxFieldNameLength || IsDigit(stored[0])) {
    return "";
  }
  return UpperCase(stored);
}

std::string FieldTypeLetter(std::string_view type) {
  std::string letter;
  for (char c : type) {
    if (c != ' ') {
      letter += c;
    }
  }
  return UpperCase(letter);
}

DbStatus CheckField(std::string_view name, std::string_view type, int width, int decimals) {
  if (StoredFieldName(name).empty()) {
    return DbStatus::kBadFieldName;
  }
  std::string letter = FieldTypeLetter(type);
  // Tested before the width check, which would report this letter as a bad length.
  if (letter == "M") {
    // A memo field needs a memo file beside the data file, which kind 3
    // without memo does not have.
    return DbStatus::kBadFileType;
  }
  if (letter.size() != 1) {
    return DbStatus::kBadFieldLength;
  }
  return CheckWidth(letter[0], width, decimals);
}

// `index` must lie within `fields`. Stored forms are compared, so "unit no" clashes with "UNITNO",
// and the later of the two is the one refused. *sameName is written only on such a clash.
DbStatus CheckFieldAmong(const std::vector<FieldSpec>& fields, std::size_t index,
                         std::size_t* sameName) {
  const FieldSpec& field = fields[index];
  if (DbStatus status = CheckField(field.name, field.type, field.length, 0);
      status != DbStatus::kOk) {
    return status;
  }
  const std::string stored = StoredFieldName(field.name);
  for (std::size_t i = 0; i < index; ++i) {
    if (StoredFieldName(fields[i].name) == stored) {
      if (sameName != nullptr) {
        *sameName = i;
      }
      return DbStatus::kFieldNameUsed;
    }
  }
  return DbStatus::kOk;
}

}  // namespace talvern
