// The manual page's sections, in the order man-pages(7) gives them, with
// the long rules in a section of their own after OPTIONS.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace talvern {
namespace {

TEST(ManPage, SectionsStandInTheOrderOfManPages7) {
  const std::string page = ReadFile(std::string(TALVERN_SOURCE_DIR) + "/man/talvern.1");
  ASSERT_FALSE(page.empty());
  std::vector<std::string> sections;
  for (std::size_t at = 0; at < page.size(); at = page.find('\n', at) + 1) {
    if (page.compare(at, 4, ".SH ") == 0) {
      sections.push_back(page.substr(at + 4, page.find('\n', at) - at - 4));
    }
    if (page.find('\n', at) == std::string::npos) {
      break;
    }
  }
  const std::vector<std::string> expected{"NAME",     "SYNOPSIS",    "DESCRIPTION", "OPTIONS",
                                          "RULES",    "EXIT STATUS", "ENVIRONMENT", "FILES",
                                          "EXAMPLES", "SEE ALSO"};
  EXPECT_EQ(expected, sections);
  // Each new option and file is named.
  for (const char* name : {"\\-\\-init", "\\-\\-json", "\\-\\-exclude", "TALVERN.IGN", "jq"}) {
    EXPECT_NE(std::string::npos, page.find(name)) << name;
  }
}

}  // namespace
}  // namespace talvern
