/*
 * Checks the texts StatusText gives for status numbers: entries with a fixed spelling, numbers
 * that fall back to a padded "Unknown error" text, and the codes the writer can report. The first
 * two tests compare whole strings from small tables. The last gathers codes in a set, then
 * requires of each a text that is neither the fallback nor the text of another code.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "dbase/db_status.h"
#include "files/file_error.h"

namespace talvern {
namespace {

// A backward search from position 0 can match only there, so this tests the prefix and ignores the
// padded number after it.
bool IsNoEntryText(const std::string& text) {
  return text.rfind("Unknown error -", 0) == 0;
}

TEST(StatusText, TextsKeepTheirOwnSpellingUpToTheLastEntry) {
  struct Case {
    int status;
    std::string_view text;
  };
  const Case kCases[] = {
      {0, "No Error"},
      {126, "Insuffient memory"},
      {127, "Internal Error - Pool anchor damaged"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.text, StatusText(static_cast<DbStatus>(c.status))) << c.status;
  }
}

TEST(StatusText, CodesWithoutAnEntryShowTheirDigitsRightAlignedInTwenty) {
  struct Case {
    int status;
    std::string_view text;
  };
  // The prefix takes 15 characters and the number is padded to 5, so 6 gets four spaces and 255
  // gets two, 20 characters in all.
  const Case kCases[] = {
      {6, "Unknown error -    6"},   {22, "Unknown error -   22"},  {24, "Unknown error -   24"},
      {28, "Unknown error -   28"},  {119, "Unknown error -  119"}, {128, "Unknown error -  128"},
      {255, "Unknown error -  255"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.text, StatusText(static_cast<DbStatus>(c.status))) << c.status;
  }
}

TEST(StatusText, EveryStatusTheWriterReportsHasItsOwnText) {
  // The writer's own statuses, and every system error it passes on.
  std::set<int> reported = {
      static_cast<int>(DbStatus::kOk),
      static_cast<int>(DbStatus::kBadFileName),
      static_cast<int>(DbStatus::kBadFileType),
      static_cast<int>(DbStatus::kBadState),
      static_cast<int>(DbStatus::kBadFieldName),
      static_cast<int>(DbStatus::kNoFields),
      static_cast<int>(DbStatus::kTooManyFields),
      static_cast<int>(DbStatus::kFieldNameUsed),
      static_cast<int>(DbStatus::kBadFieldLength),
      static_cast<int>(DbStatus::kTooManyDecimals),
      static_cast<int>(DbStatus::kRecordTooLong),
      static_cast<int>(DbStatus::kBadRecordNumber),
      static_cast<int>(DbStatus::kBadRecordLength),
  };
  for (FileOperation operation :
       {FileOperation::kOpen, FileOperation::kCreate, FileOperation::kWrite}) {
    for (int errorNumber = 0; errorNumber < 200; ++errorNumber) {
      // Several error numbers can give the same code. The set keeps it once, so a repeated text
      // below means two different codes share it.
      reported.insert(static_cast<int>(DescribeFileError(errorNumber, operation).code));
    }
  }
  std::set<std::string> texts;
  for (int status : reported) {
    std::string text = StatusText(static_cast<DbStatus>(status));
    EXPECT_FALSE(IsNoEntryText(text)) << status;
    EXPECT_TRUE(texts.insert(text).second) << status << " shares its text: " << text;
  }
}

}  // namespace
}  // namespace talvern
