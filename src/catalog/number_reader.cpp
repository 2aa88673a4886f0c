#include "catalog/number_reader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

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

// Reads sign, mantissa and exponent; with `blanksInside` blanks before and
// between the parts are passed over, as a number at the start of a line is
// read. The value is converted from a cleaned copy ("-0123.450e-7") so the
// conversion never sees blanks or the D exponent letter.
double ScanNumber(std::string_view text, bool blanksInside, std::size_t* consumed) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  auto skip = [&](std::size_t* at) {
    while (blanksInside && *at < n && IsSpaceOrTab(text[*at])) {
      ++*at;
    }
  };
  if (consumed != nullptr) {
    *consumed = 0;
  }
  double plain = 0;
  if (ScanDigitsOnly(text, blanksInside, &plain, consumed)) {
    return plain;
  }

  skip(&i);
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::string integerDigits;
  std::string fractionDigits;
  bool seenPoint = false;
  std::size_t end = 0;
  for (;;) {
    std::size_t at = i;
    skip(&at);
    if (at < n && IsDigit(text[at])) {
      (seenPoint ? fractionDigits : integerDigits) += text[at];
      i = end = at + 1;
    } else if (at < n && text[at] == '.' && !seenPoint) {
      seenPoint = true;
      i = at + 1;
      if (!integerDigits.empty()) {
        end = i;
      }
    } else {
      break;
    }
  }
  if (integerDigits.empty() && fractionDigits.empty()) {
    return 0;
  }

  // An exponent letter counts only when digits follow it; otherwise it is
  // left for whatever comes after the number ("4 Extended" reads 4).
  std::string exponentDigits;
  bool negativeExponent = false;
  std::size_t at = i;
  skip(&at);
  if (at < n && IsExponentLetter(text[at])) {
    ++at;
    skip(&at);
    bool minus = false;
    if (at < n && (text[at] == '+' || text[at] == '-')) {
      minus = text[at] == '-';
      ++at;
    }
    std::string digits;
    std::size_t digitsEnd = 0;
    for (;;) {
      skip(&at);
      if (at < n && IsDigit(text[at])) {
        digits += text[at];
        digitsEnd = ++at;
      } else {
        break;
      }
    }
    if (!digits.empty()) {
      exponentDigits = digits;
      negativeExponent = minus;
      end = digitsEnd;
    }
  }
  if (consumed != nullptr) {
    *consumed = end;
  }

  // Leading zeros of the exponent carry nothing; a very long exponent is cut
  // to one that is still out of range so the conversion reports it.
  std::size_t firstSignificant = exponentDigits.find_first_not_of('0');
  exponentDigits =
      firstSignificant == std::string::npos ? "0" : exponentDigits.substr(firstSignificant);
  if (exponentDigits.size() > 6) {
    exponentDigits = "999999";
  }
  int exponent = 0;
  std::from_chars(exponentDigits.data(), exponentDigits.data() + exponentDigits.size(), exponent);
  if (negativeExponent) {
    exponent = -exponent;
  }

  std::string cleaned =
      "0" + integerDigits + "." + fractionDigits + "0e" + std::to_string(exponent);
  double value = 0;
  std::errc error = std::from_chars(cleaned.data(), cleaned.data() + cleaned.size(), value).ec;
  if (error == std::errc::result_out_of_range) {
    // Too large or too small for a double: decide which by the position of
    // the first significant digit.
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
  return negative ? -value : value;
}

}  // namespace

double ReadLeadingNumber(std::string_view text, std::size_t* consumed) {
  return ScanNumber(text, true, consumed);
}

double ReadColumnNumber(std::string_view text) {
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
