/*
 * Appends JSON strings and numbers to the caller's text, keeping what it already holds. Both
 * string forms share one escaper and differ in the bytes from 0x80 up: translated from code page
 * 437, or copied as they stand.
 */
#include "base/json_text.h"

#include <cmath>
#include <cstdio>

#include "base/cp437.h"

namespace talvern {

namespace {

// Appends one ASCII byte of a JSON string's text, escaped where JSON
// requires it.
void AppendAscii(char c, std::string* out) {
  switch (c) {
    case '"':
      out->append("\\\"");
      return;
    case '\\':
      out->append("\\\\");
      return;
    case '\n':
      out->append("\\n");
      return;
    case '\r':
      out->append("\\r");
      return;
    case '\t':
      out->append("\\t");
      return;
    default:
      break;
  }
  // UTF-8 bytes from AppendJsonMessage come here too. Where char is signed, 0xC3 is negative and
  // without the cast would be escaped as a control byte.
  if (static_cast<unsigned char>(c) < 0x20) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
    out->append(escaped);
    return;
  }
  out->push_back(c);
}

}  // namespace

void AppendJsonCp437(std::string_view cp437, std::string* out) {
  out->push_back('"');
  for (char c : cp437) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      AppendCp437AsUtf8(static_cast<unsigned char>(c), out);
    } else {
      AppendAscii(c, out);
    }
  }
  out->push_back('"');
}

void AppendJsonMessage(std::string_view text, std::string* out) {
  std::string unused;
  // Only kNotUtf8 counts: well-formed text with a character code page 437 lacks is still copied as
  // UTF-8.
  if (Utf8ToCp437(text, &unused) == Utf8ToCp437Result::kNotUtf8) {
    AppendJsonCp437(text, out);
    return;
  }
  out->push_back('"');
  for (char c : text) {
    AppendAscii(c, out);
  }
  out->push_back('"');
}

void AppendJsonNumber(double value, std::string* out) {
  char text[32];
  // The bound keeps the cast within long long: 3.0 gives 3, 1e18 goes to %.17g.
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e18) {
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
  } else if (std::isfinite(value)) {
    std::snprintf(text, sizeof text, "%.17g", value);
  } else {
    // JSON has no form for infinity or NaN.
    std::snprintf(text, sizeof text, "null");
  }
  out->append(text);
}

}  // namespace talvern
