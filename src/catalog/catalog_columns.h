// The catalog's columns, counted from 1, shared by its reader and writer.
// A main line: name, two blanks, size, blank, date, blank, offline mark,
// description, and the code in the line's last three columns. A
// continuation line: two blanks, then its text.
#ifndef TALVERN_CATALOG_CATALOG_COLUMNS_H_
#define TALVERN_CATALOG_CATALOG_COLUMNS_H_

#include <cstddef>

#include "dates/dates.h"
#include "model/definition.h"

namespace talvern::catalog {

inline constexpr std::size_t kNameColumn = 1;
inline constexpr std::size_t kNameColumns = kNameWidth;
inline constexpr std::size_t kSizeColumn = 15;
inline constexpr std::size_t kSizeColumns = 8;
inline constexpr std::size_t kDateColumn = 24;
inline constexpr std::size_t kDateColumns = kDateTextWidth;  // MM-DD-YY
inline constexpr std::size_t kOfflineColumn = 33;
inline constexpr char kOfflineMark = '*';
inline constexpr std::size_t kDescriptionColumn = 34;
inline constexpr std::size_t kCodeColumns = kCodeWidth;
inline constexpr std::size_t kExtendedColumn = 3;
inline constexpr std::size_t kExtendedColumns = kExtendedLineWidth;

// The columns before the description: 33.
inline constexpr std::size_t kColumnsBeforeDescription = kDescriptionColumn - 1;
// The length of the standard line, for a description 43 wide.
inline constexpr std::size_t kStandardLineLength =
    kColumnsBeforeDescription + kStandardDescriptionWidth + kCodeColumns;

}  // namespace talvern::catalog

#endif  // TALVERN_CATALOG_CATALOG_COLUMNS_H_
