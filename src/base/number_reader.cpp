#include "base/number_reader.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <utility>

namespace talvern {

namespace {

// The blanks a number may hold before and between its parts.
bool IsSpaceOrTab(char c) {
  return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsExponentLetter(char c) {
  return c == 'E' || c == 'e' || c == 'D' || c == 'd';
}

// The common case of a number that is digits alone (blanks among them when
// `blanksInside`), read without building any text. Returns false, having
// read nothing, when a sign, a point or an exponent letter takes part, so
// the full reading decides.
bool ScanDigitsOnly(std::string_view text, bool blanksInside, double* value,
                    std::size_t* consumed) {
  constexpr int kMostExactDigits = 15;
  std::uint64_t number = 0;
  int digits = 0;
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (IsDigit(c)) {
      if (++digits > kMostExactDigits) {
        return false;
      }
      number = number * 10 + static_cast<std::uint64_t>(c - '0');
      end = i + 1;
    } else if (blanksInside && IsSpaceOrTab(c)) {
      continue;
    } else if (c == '+' || c == '-' || c == '.' || IsExponentLetter(c)) {
      return false;
    } else {
      break;
    }
  }
  *value = static_cast<double>(number);
  if (consumed != nullptr) {
    *consumed = end;
  }
  return true;
}

// A number as it is written: its sign, the digits before and after the
// point, and the exponent's sign and digits (none when it has none).
struct WrittenNumber {
  bool negative = false;
  std::string integerDigits;
  std::string fractionDigits;
  bool negativeExponent = false;
  std::string exponentDigits;
};

// Reads the parts of a number from the start of a text, each after the
// one before; with `blanksInside` blanks before and between the parts are
// passed over, as a number at the start of a line is read.
class NumberScanner {
 public:
  NumberScanner(std::string_view text, bool blanksInside)
      : text_(text), blanksInside_(blanksInside) {}

  // An optional "+" or "-": whether it is "-".
  bool ReadSign() {
    SkipBlanks(&at_);
    return ReadSignAt(&at_);
  }

  // Digits with at most one point among them; false when there is no digit.
  bool ReadMantissa(std::string* integerDigits, std::string* fractionDigits) {
    bool seenPoint = false;
    for (;;) {
      std::size_t at = at_;
      SkipBlanks(&at);
      if (DigitAt(at)) {
        (seenPoint ? *fractionDigits : *integerDigits) += text_[at];
        at_ = end_ = at + 1;
      } else if (at < text_.size() && text_[at] == '.' && !seenPoint) {
        seenPoint = true;
        at_ = at + 1;
        // A point after digits is part of the number ("5." takes both
        // bytes); one before any digit only once a digit follows it.
        if (!integerDigits->empty()) {
          end_ = at_;
        }
      } else {
        return !integerDigits->empty() || !fractionDigits->empty();
      }
    }
  }

  // An exponent letter, an optional sign and digits. The letter counts only
  // when digits follow it; otherwise it is left for whatever comes after
  // the number ("4 Extended" reads 4) and nothing is read.
  void ReadExponent(bool* negative, std::string* digits) {
    std::size_t at = at_;
    SkipBlanks(&at);
    if (at >= text_.size() || !IsExponentLetter(text_[at])) {
      return;
    }
    ++at;
    SkipBlanks(&at);
    const bool minus = ReadSignAt(&at);
    std::string found;
    std::size_t foundEnd = 0;
    for (SkipBlanks(&at); DigitAt(at); SkipBlanks(&at)) {
      found += text_[at];
      foundEnd = ++at;
    }
    if (!found.empty()) {
      *digits = std::move(found);
      *negative = minus;
      at_ = end_ = foundEnd;
    }
  }

  // How many bytes the number read so far takes, blanks within it
  // included.
  std::size_t end() const { return end_; }

 private:
  void SkipBlanks(std::size_t* at) const {
    while (blanksInside_ && *at < text_.size() && IsSpaceOrTab(text_[*at])) {
      ++*at;
    }
  }
  bool DigitAt(std::size_t at) const { return at < text_.size() && IsDigit(text_[at]); }
  bool ReadSignAt(std::size_t* at) const {
    if (*at < text_.size() && (text_[*at] == '+' || text_[*at] == '-')) {
      return text_[(*at)++] == '-';
    }
    return false;
  }

  std::string_view text_;
  bool blanksInside_;
  std::size_t at_ = 0;
  std::size_t end_ = 0;
};

// The exponent's value. Leading zeros carry nothing; a very long exponent
// is cut to one that is still out of range, so the conversion reports it.
int ExponentOf(const WrittenNumber& number) {
  std::string digits = number.exponentDigits;
  const std::size_t firstSignificant = digits.find_first_not_of('0');
  digits = firstSignificant == std::string::npos ? "0" : digits.substr(firstSignificant);
  if (digits.size() > 6) {
    digits = "999999";
  }
  int exponent = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
  return number.negativeExponent ? -exponent : exponent;
}

// The value of a written number, converted from a cleaned copy
// ("0123.4500e-7") so the conversion never sees blanks or the D exponent
// letter. One too large or too small for a double is infinite or 0, which
// the position of its first significant digit decides.
double ValueOf(const WrittenNumber& number) {
  const int exponent = ExponentOf(number);
  const std::string& integerDigits = number.integerDigits;
  const std::string& fractionDigits = number.fractionDigits;
  std::string cleaned =
      "0" + integerDigits + "." + fractionDigits + "0e" + std::to_string(exponent);
  double value = 0;
  std::errc error = std::from_chars(cleaned.data(), cleaned.data() + cleaned.size(), value).ec;
  if (error == std::errc::result_out_of_range) {
    std::size_t integerStart = integerDigits.find_first_not_of('0');
    long magnitude = 0;
    if (integerStart != std::string::npos) {
      magnitude = static_cast<long>(integerDigits.size() - integerStart) + exponent;
    } else {
      std::size_t fractionStart = fractionDigits.find_first_not_of('0');
      magnitude =
          fractionStart == std::string::npos ? -1 : exponent - static_cast<long>(fractionStart);
    }
    value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (error != std::errc()) {
    value = 0;
  }
  return number.negative ? -value : value;
}

// The number at the start of `text`: the digits alone when that is all it
// is, otherwise its parts read one by one. With `blanksInside` blanks
// before and between the parts are passed over.
double ScanNumber(std::string_view text, bool blanksInside, std::size_t* consumed) {
  if (consumed != nullptr) {
    *consumed = 0;
  }
  double plain = 0;
  if (ScanDigitsOnly(text, blanksInside, &plain, consumed)) {
    return plain;
  }
  NumberScanner scanner(text, blanksInside);
  WrittenNumber number;
  number.negative = scanner.ReadSign();
  if (!scanner.ReadMantissa(&number.integerDigits, &number.fractionDigits)) {
    return 0;
  }
  scanner.ReadExponent(&number.negativeExponent, &number.exponentDigits);
  if (consumed != nullptr) {
    *consumed = scanner.end();
  }
  return ValueOf(number);
}

}  // namespace

double ReadLeadingNumber(std::string_view text, std::size_t* consumed) {
  return ScanNumber(text, true, consumed);
}

namespace {

// The value of an eight-column text of blanks and then at least one digit,
// read as one word; -1 for any other text.
double EightColumnDigits(const char* text) {
  std::uint64_t word;
  std::memcpy(&word, text, sizeof word);
  constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7F;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  // A high bit in each byte that is no blank: the first of them is where
  // the digits begin.
  const std::uint64_t notBlank = word ^ 0x2020202020202020;
  const std::uint64_t marks = (((notBlank & kLow) + kLow) | notBlank) & kHigh;
  if (marks == 0) {
    return -1;
  }
  // The bytes from the first that is no blank on: all must be digits.
  const std::uint64_t digitBytes = ~std::uint64_t{0} << (std::countr_zero(marks) & ~7);
  const std::uint64_t values = word ^ 0x3030303030303030;
  if ((((values + 0x7676767676767676) | values) & kHigh & digitBytes) != 0) {
    return -1;
  }
  // The blanks read as zeros, which leave the value as it is; then pairs,
  // fours and the eight digits combined, the first column the highest.
  std::uint64_t v = values & digitBytes;
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FF;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFF;
  v = (v * 10000 + (v >> 32)) & 0xFFFFFFFF;
  return static_cast<double>(v);
}

}  // namespace

double ReadColumnNumber(std::string_view text) {
  if constexpr (std::endian::native == std::endian::little) {
    if (text.size() == 8) {
      if (const double value = EightColumnDigits(text.data()); value >= 0) {
        return value;
      }
      return ReadLeadingNumber(text);
    }
  }
  constexpr std::size_t kMostExactDigits = 15;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') {
    ++i;
  }
  if (i == text.size() || text.size() - i > kMostExactDigits) {
    return ReadLeadingNumber(text);
  }
  std::uint64_t number = 0;
  for (; i < text.size(); ++i) {
    const auto digit = static_cast<unsigned>(static_cast<unsigned char>(text[i])) - '0';
    if (digit > 9) {
      return ReadLeadingNumber(text);
    }
    number = number * 10 + digit;
  }
  return static_cast<double>(number);
}

double ReadNumberToken(std::string_view text, std::size_t* consumed) {
  return ScanNumber(text, false, consumed);
}

double RoundHalfEven(double value) {
  double below = std::floor(value);
  if (below == value) {
    return value;
  }
  double fraction = value - below;
  if (fraction < 0.5) {
    return below;
  }
  if (fraction > 0.5) {
    return below + 1;
  }
  return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

bool FitsInt16(double rounded) {
  return rounded >= std::numeric_limits<std::int16_t>::min() &&
         rounded <= std::numeric_limits<std::int16_t>::max();
}

}  // namespace talvern
