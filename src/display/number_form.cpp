/*
 * Rounds to a whole number, halves upward, and pads it on the left; 1234 in width 3 becomes
 * "%1234", wider than asked.
 */
#include "display/number_form.h"

#include <cmath>
#include <cstdio>

namespace talvern {

std::string FormatNumber(double value, int width) {
  double rounded = std::floor(value + 0.5);
  char digits[64];
  std::snprintf(digits, sizeof digits, "%.0f", std::fabs(rounded));
  std::string text = digits;
  if (static_cast<int>(text.size()) > width) {
    return "%" + text;
  }
  return std::string(width - text.size(), ' ') + text;
}

}  // namespace talvern
