// The fixed-width number forms of the panel and the summary file.
#ifndef TALVERN_BASE_NUMBER_FORM_H_
#define TALVERN_BASE_NUMBER_FORM_H_

#include <string>

namespace talvern {

// `value` rounded (a half up) and right-aligned in `width` columns; a value
// that needs more is written in full after a "%". Width 5 is "#####", 8 is
// "########".
std::string FormatNumber(double value, int width);
// The same appended to *text.
void AppendNumber(double value, int width, std::string* text);

}  // namespace talvern

#endif  // TALVERN_BASE_NUMBER_FORM_H_
