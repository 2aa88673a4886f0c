/*
 * Pins down how a number is laid out in a fixed width, first against a table of expected texts,
 * then by holding PutNumber to FormatNumber's result over many values and widths.
 */
#include "base/number_form.h"

#include <gtest/gtest.h>

namespace talvern {
namespace {

TEST(NumberForm, RoundsHalfUpAndMarksTooWideValues) {
  // The width is a least width, not a limit: 99999999 just fills width 8, while 100000000 is
  // written whole behind a '%' and takes ten characters.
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
    NumberText text;
    EXPECT_EQ(c.expected, PutNumber(c.value, c.width, text)) << c.value;
  }
}

// PutNumber writes what FormatNumber gives, in its room or beyond it:
// the largest whole numbers, negative values, wide fields.
TEST(NumberForm, PutNumberWritesWhatFormatNumberGives) {
  const double values[] = {0,    -0.0, -2.5, -7,   0.5, 1e17 - 1, 999999999999999999.0,
                           1e18, 1e19, 3e40, 1e300};
  for (double value : values) {
    for (int width : {1, 5, 8, 18, 19, 31, 32, 60}) {
      NumberText text;
      EXPECT_EQ(FormatNumber(value, width), PutNumber(value, width, text)) << value << " " << width;
    }
  }
}

}  // namespace
}  // namespace talvern
