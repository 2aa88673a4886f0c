/*
 * Checks FormatNumber's right-aligned text: 2.5 rounds up to 3, and a value too wide for its field
 * stays whole behind a percent sign, as 123456 in width 5.
 */
#include "base/number_form.h"

#include <gtest/gtest.h>

namespace talvern {
namespace {

TEST(NumberForm, RoundsHalfUpAndMarksTooWideValues) {
  struct Case {
    double value;
    int width;
    const char* expected;
  } cases[] = {
      {0, 5, "    0"},        {7, 5, "    7"},           {32767, 5, "32767"},
      {123456, 5, "%123456"}, {2.5, 5, "    3"},         {3.49, 5, "    3"},
      {800, 8, "     800"},   {99999999, 8, "99999999"}, {100000000, 8, "%100000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, FormatNumber(c.value, c.width)) << c.value;
  }
}

}  // namespace
}  // namespace talvern
