// The fixed-width number forms of the panel and the summary file.
#ifndef TALVERN_BASE_NUMBER_FORM_H_
#define TALVERN_BASE_NUMBER_FORM_H_

#include <string>
#include <string_view>

namespace talvern {

// `value` rounded (a half up) and right-aligned in `width` columns; a value
// that needs more is written in full after a "%". Width 5 is "#####", 8 is
// "########".
std::string FormatNumber(double value, int width);
// The same appended to *text.
void AppendNumber(double value, int width, std::string* text);
// The same, without building a text for the common case: a view of the
// digits written into `text`, or for a value or width too large for them,
// of the text `text` holds.
struct NumberText {
  char digits[32];
  std::string large;
};
std::string_view PutNumber(double value, int width, NumberText& text);

}  // namespace talvern

#endif  // TALVERN_BASE_NUMBER_FORM_H_
