#include "disk/local_days.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>

#include "test_util.h"

namespace talvern {
namespace {

// Sets the process's time zone for the life of the object.
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    const char* before = std::getenv("TZ");
    hadZone_ = before != nullptr;
    before_ = hadZone_ ? before : "";
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedZone() {
    if (hadZone_) {
      ::setenv("TZ", before_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  bool hadZone_ = false;
  std::string before_;
};

// The day the C library gives, held to the days a packed day can hold.
std::string ExpectedDay(std::time_t when) {
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr || local.tm_year + 1900 < 1980) {
    return "1980-01-01";
  }
  if (local.tm_year + 1900 > 2107) {
    return "2107-12-31";
  }
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  return text;
}

std::string Text(std::uint16_t packed) {
  const CalendarDate date = UnpackDay(packed);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

TEST(LocalDays, PackedDaysHoldToTheirRange) {
  EXPECT_EQ("1980-01-01", Text(PackDay(1980, 1, 1)));
  EXPECT_EQ("1999-12-31", Text(PackDay(1999, 12, 31)));
  EXPECT_EQ("2107-12-31", Text(PackDay(2107, 12, 31)));
  EXPECT_EQ("1980-01-01", Text(PackDay(1979, 12, 31)));
  EXPECT_EQ("2107-12-31", Text(PackDay(2108, 1, 1)));
}

// Whatever the zone, every time gives the C library's day: the remembered
// days never stretch over a change of offset, midnights that do not exist,
// or the days beyond the range. The times come in runs (as a folder's files
// often share days) and at random, and the zones change their clocks at
// 02:00, at 00:00 (so a day begins at 01:00), at 00:01, by half an hour,
// or follow a rule given in the variable itself.
TEST(LocalDays, EveryTimeGivesTheLibrarysDay) {
  // Without the zone files every named zone would quietly read as UTC.
  if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin")) {
    ASSERT_FALSE(UnderCi()) << "the time zone files (tzdata) are missing";
    GTEST_SKIP() << "no time zone files";
  }
  const char* zones[] = {"UTC",
                         "Europe/Berlin",
                         "America/Sao_Paulo",
                         "America/St_Johns",
                         "Australia/Lord_Howe",
                         "Asia/Kathmandu",
                         "Pacific/Apia",
                         "EST5EDT,M3.2.0,M11.1.0",
                         "right/Europe/London"};
  for (const char* zone : zones) {
    SCOPED_TRACE(zone);
    ScopedZone scoped(zone);
    LocalDays days;
    std::mt19937_64 random(7);
    // Every 17 minutes through 2011 and 2012 (Apia skipped 2011-12-30),
    // then the same times again once the days are remembered.
    const std::time_t start = 1293840000;  // 2011-01-01 UTC
    for (int pass = 0; pass < 2; ++pass) {
      for (std::time_t when = start; when < start + 2 * 366 * 86400; when += 17 * 60) {
        ASSERT_EQ(ExpectedDay(when), Text(days.PackedDayOf(when))) << when;
      }
    }
    // Random times from before 1970 to after 2107, and times at either side
    // of each hour, where the offsets change.
    std::uniform_int_distribution<std::int64_t> any(-2'500'000'000LL, 4'500'000'000LL);
    for (int k = 0; k < 200'000; ++k) {
      std::time_t when = static_cast<std::time_t>(any(random));
      if (k % 2 == 1) {
        when = when / 3600 * 3600 - (k % 4 == 1 ? 1 : 0);
      }
      ASSERT_EQ(ExpectedDay(when), Text(days.PackedDayOf(when))) << when;
    }
  }
}

}  // namespace
}  // namespace talvern
