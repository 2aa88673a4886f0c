// Reading numbers the way the definition file and the catalog write them.
#ifndef TALVERN_BASE_NUMBER_READER_H_
#define TALVERN_BASE_NUMBER_READER_H_

#include <cstddef>
#include <string_view>

namespace talvern {

// The number at the start of `text`: optional sign, digits, optional point
// and fraction, optional exponent (E or D, either case) with its digits.
// Blanks and tabs before and inside the number are skipped ("43  5" reads
// 435). Text that does not begin with a number reads as 0. When `consumed`
// is given it receives how many bytes the number took (blanks included).
double ReadLeadingNumber(std::string_view text, std::size_t* consumed = nullptr);

// The number in a column of fixed width, as ReadLeadingNumber reads it. The
// common form, blanks and then only digits to the end (at most 15), is read
// as a whole number at once; any other goes to ReadLeadingNumber.
double ReadColumnNumber(std::string_view text);

// The number at the start of `text` as a list item holds it: the same form
// but with no blank inside, so it ends at the first byte that cannot
// continue it. Text that does not begin with a number reads as 0 and
// consumes nothing.
double ReadNumberToken(std::string_view text, std::size_t* consumed = nullptr);

// Nearest integer, a half going to the even one (10.5 gives 10).
double RoundHalfEven(double value);

// Whether a rounded value fits a 16-bit signed integer.
bool FitsInt16(double rounded);

}  // namespace talvern

#endif  // TALVERN_BASE_NUMBER_READER_H_
