#include "base/cp437.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace talvern {
namespace {

TEST(Cp437, BytesBecomeThePcCharactersInUtf8) {
  struct Case {
    unsigned char byte;
    std::string_view utf8;
  };
  const Case kCases[] = {
      {'A', "A"},      {0, " "},        {1, "\u263A"},   {127, "\u2302"},
      {130, "\u00E9"}, {186, "\u2551"}, {187, "\u2557"}, {188, "\u255D"},
      {200, "\u255A"}, {201, "\u2554"}, {205, "\u2550"}, {225, "\u00DF"},
      {179, "\u2502"}, {219, "\u2588"}, {158, "\u20A7"}, {255, "\u00A0"},
  };
  for (const Case& c : kCases) {
    std::string out;
    AppendCp437AsUtf8(c.byte, &out);
    EXPECT_EQ(c.utf8, out) << int{c.byte};
  }
}

}  // namespace
}  // namespace talvern
