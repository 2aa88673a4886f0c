#include "dates/local_days.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dates/zone_table.h"
#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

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

// The zone's own offset at `when`, as the C library gives it.
long OffsetAt(std::time_t when) {
  std::tm local{};
  return localtime_r(&when, &local) == nullptr ? 0 : local.tm_gmtoff;
}

// The seconds at which the zone changes its offset from 1979-12-20 to
// 2108-01-10, found by a walk in steps of six hours, each narrowed to the
// second.
std::vector<std::time_t> ChangesOfZone() {
  std::vector<std::time_t> changes;
  const std::time_t start = 314496000;  // 1979-12-20 UTC
  const std::time_t end = 4355683200;   // 2108-01-11 UTC
  long offset = OffsetAt(start);
  for (std::time_t at = start; at < end; at += 6 * 3600) {
    const std::time_t next = at + 6 * 3600;
    if (OffsetAt(next) == offset) {
      continue;
    }
    std::time_t lo = at;
    std::time_t hi = next;
    while (hi - lo > 1) {
      const std::time_t mid = lo + (hi - lo) / 2;
      (OffsetAt(mid) == offset ? lo : hi) = mid;
    }
    changes.push_back(hi);
    offset = OffsetAt(next);
  }
  return changes;
}

// A zone taken down (or, for a rule given in the variable, the remembered
// days) gives the C library's day for every time: a second either side of
// every change of offset (where a change at midnight moves the day), in
// summer time rules and half-hour shifts, across a skipped day, past 2037,
// at the ends of the range and far beyond them, and at random.
TEST(ZoneTable, EveryTimeGivesTheLibrarysDay) {
  if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin")) {
    ASSERT_FALSE(UnderCi()) << "the time zone files (tzdata) are missing";
    GTEST_SKIP() << "no time zone files";
  }
  struct Zone {
    const char* name;
    std::size_t leastChanges;
    bool changesPast2037;
    bool takenDown = true;  // false: the C library is asked instead
  };
  const Zone kZones[] = {
      {"UTC", 0, false},
      {"America/New_York", 256, true},
      {"Europe/Berlin", 254, true},
      {"Australia/Lord_Howe", 254, true},  // a shift of half an hour
      {"Pacific/Apia", 20, false},         // 2011-12-30 skipped
      {"Asia/Gaza", 100, true},            // changes a week apart
      {"America/Havana", 240, true},       // at midnight: a day begins at 01:00
      {"America/Sao_Paulo", 60, false},    // at midnight, until 2019
      {"EST5EDT,M3.2.0,M11.1.0", 256, true, false},
      // Summer time of two days a year, by a rule: a walk in steps of days
      // would miss it.
      {"AAA0BBB,J100/12,J102/12", 256, true, false},
  };
  for (const Zone& zone : kZones) {
    SCOPED_TRACE(zone.name);
    ScopedZone scoped(zone.name);
    const std::optional<ZoneTable> table = ZoneTable::Capture();
    ASSERT_EQ(zone.takenDown, table.has_value());
    LocalDays days(table ? &*table : nullptr);
    const std::vector<std::time_t> changes = ChangesOfZone();
    ASSERT_GE(changes.size(), zone.leastChanges);
    if (zone.changesPast2037) {
      ASSERT_GT(changes.back(), 2145916800);  // after 2038-01-01
    }
    for (std::time_t change : changes) {
      for (std::time_t when : {change - 1, change, change + 1}) {
        ASSERT_EQ(ExpectedDay(when), Text(days.PackedDayOf(when))) << when;
      }
    }
    std::vector<std::time_t> times;
    for (std::time_t end :
         {std::time_t{315532800}, std::time_t{4354819200}}) {  // 1980-01-01 and 2108-01-01 UTC
      for (std::time_t hours = -80; hours <= 80; ++hours) {
        times.push_back(end + hours * 3600);
        times.push_back(end + hours * 3600 - 1);
      }
    }
    // Every day of the range and a few either side, at its first second
    // in UTC and at noon.
    for (std::time_t day = 315532800 - 5 * 86400; day < 4354819200 + 5 * 86400; day += 86400) {
      times.insert(times.end(), {day, day + 43200});
    }
    for (int bits = 32; bits < 63; ++bits) {
      const std::time_t power = std::time_t{1} << bits;
      times.insert(times.end(), {power - 1, power, -power});
    }
    times.push_back(std::numeric_limits<std::time_t>::max());
    times.push_back(std::numeric_limits<std::time_t>::min());
    std::mt19937_64 random(11);
    std::uniform_int_distribution<std::int64_t> any(-2'500'000'000LL, 4'500'000'000LL);
    for (int k = 0; k < 50'000; ++k) {
      times.push_back(static_cast<std::time_t>(any(random)));
    }
    for (std::time_t when : times) {
      ASSERT_EQ(ExpectedDay(when), Text(days.PackedDayOf(when))) << when;
    }
  }
}

// The times at which the zone in TZif file `path` changes its offset from
// UTC, read from the file's 64-bit data (a change of summer time or name
// alone is none), and what follows the data: the rule for the years after
// them. Empty with no rule when the file is not TZif of version 2 or later.
struct ZoneFile {
  std::vector<std::int64_t> changes;
  std::string rule;
};
ZoneFile ReadZoneFile(const fs::path& path) {
  const std::string bytes = ReadFile(path);
  auto number = [&](std::size_t at, int size) {
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) {
      value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return size == 4 ? static_cast<std::int64_t>(static_cast<std::int32_t>(value))
                     : static_cast<std::int64_t>(value);
  };
  // The counts of a header: UT flags, standard flags, leap seconds,
  // transitions, types and name bytes.
  auto counts = [&](std::size_t at) {
    std::vector<std::int64_t> six;
    for (int i = 0; i < 6; ++i) {
      six.push_back(number(at + 20 + 4 * i, 4));
    }
    return six;
  };
  if (bytes.size() < 44 || bytes.compare(0, 4, "TZif") != 0 || bytes[4] < '2') {
    return {};
  }
  const std::vector<std::int64_t> first = counts(0);
  std::size_t at = 44 + first[3] * 5 + first[4] * 6 + first[5] + first[2] * 8 + first[1] + first[0];
  const std::vector<std::int64_t> c = counts(at);
  at += 44;
  const std::size_t times = at;
  const std::size_t indexes = times + c[3] * 8;
  const std::size_t types = indexes + c[3];
  ZoneFile zone;
  auto offsetOf = [&](std::size_t type) { return number(types + type * 6, 4); };
  std::int64_t offset = offsetOf(0);
  for (std::int64_t i = 0; i < c[3]; ++i) {
    const std::int64_t next = offsetOf(static_cast<unsigned char>(bytes[indexes + i]));
    if (next != offset) {
      zone.changes.push_back(number(times + i * 8, 8));
      offset = next;
    }
  }
  const std::size_t footer = types + c[4] * 6 + c[5] + c[2] * 12 + c[1] + c[0];  // "\nRULE\n"
  if (footer + 1 < bytes.size()) {
    zone.rule = bytes.substr(footer + 1, bytes.find('\n', footer + 1) - footer - 1);
  }
  return zone;
}

// Every zone installed holds to the step of the walk that takes zones
// down, or is not taken down: no two changes of its offset within a step
// of each other from the table's start to its end (its rule's changes in
// two years past its data counted too), and, taken down, the library's day
// a second either side of each change.
TEST(ZoneTable, EveryInstalledZoneHoldsToTheStepOrIsNotTakenDown) {
  const fs::path top = "/usr/share/zoneinfo";
  if (!fs::exists(top / "Europe/Berlin")) {
    ASSERT_FALSE(UnderCi()) << "the time zone files (tzdata) are missing";
    GTEST_SKIP() << "no time zone files";
  }
  const std::int64_t start = kFirstPackedSecond - 3 * kDaySeconds;
  const std::int64_t end = kPastPackedSecond + 3 * kDaySeconds;
  int zones = 0;
  int heldToTheStep = 0;
  std::int64_t closest = end - start;
  for (auto entry = fs::recursive_directory_iterator(top);
       entry != fs::recursive_directory_iterator(); ++entry) {
    // right/ counts leap seconds (tested above); posix/ repeats the rest.
    const std::string relative = fs::relative(entry->path(), top).string();
    if (entry->is_directory() && (relative == "right" || relative == "posix")) {
      entry.disable_recursion_pending();
      continue;
    }
    if (!entry->is_regular_file() || entry->is_symlink()) {
      continue;
    }
    ZoneFile zone = ReadZoneFile(entry->path());
    if (zone.rule.empty() && zone.changes.empty()) {
      continue;  // not a zone
    }
    SCOPED_TRACE(relative);
    ++zones;
    std::vector<std::int64_t> changes;
    for (std::int64_t change : zone.changes) {
      if (change >= start && change < end) {
        changes.push_back(change);
      }
    }
    // The rule's changes in two years past the data, walked an hour at a
    // time: a rule gives each year the same changes.
    const std::time_t from = 2145916800;  // 2038-01-01 UTC
    if (zone.rule.find(',') != std::string::npos && (changes.empty() || changes.back() < from)) {
      ScopedZone rule(zone.rule.c_str());
      long offset = OffsetAt(from);
      for (std::time_t at = from; at < from + 2 * 365 * kDaySeconds; at += 3600) {
        if (OffsetAt(at + 3600) != offset) {
          offset = OffsetAt(at + 3600);
          changes.push_back(at + 3600);
        }
      }
    }
    std::int64_t nearest = end - start;
    for (std::size_t i = 1; i < changes.size(); ++i) {
      nearest = std::min(nearest, changes[i] - changes[i - 1]);
    }
    ScopedZone scoped((":" + entry->path().string()).c_str());
    const std::optional<ZoneTable> table = ZoneTable::Capture();
    if (nearest < ZoneTable::kStepSeconds) {
      EXPECT_FALSE(table.has_value()) << "changes " << nearest << " s apart";
      continue;
    }
    ++heldToTheStep;
    closest = std::min(closest, nearest);
    if (table) {
      LocalDays days(&*table);
      for (std::int64_t change : zone.changes) {
        if (change >= start && change < end) {
          for (std::time_t when : {change - 1, change}) {
            ASSERT_EQ(ExpectedDay(when), Text(days.PackedDayOf(when))) << when;
          }
        }
      }
    }
  }
  EXPECT_GT(zones, 300);
  EXPECT_GT(heldToTheStep, 300);
  std::printf("%d zones, %d held to the step, the closest changes %.2f days apart\n", zones,
              heldToTheStep, static_cast<double>(closest) / kDaySeconds);
}

// A zone that counts leap seconds has days longer than 86400 seconds: it
// is not taken down (LocalDays then asks the C library, as tested above).
TEST(ZoneTable, AZoneWithLeapSecondsIsNotTakenDown) {
  if (!std::filesystem::exists("/usr/share/zoneinfo/right/Europe/London")) {
    ASSERT_FALSE(UnderCi()) << "the time zone files (tzdata) are missing";
    GTEST_SKIP() << "no time zone files with leap seconds";
  }
  ScopedZone scoped("right/Europe/London");
  EXPECT_FALSE(ZoneTable::Capture().has_value());
}

}  // namespace
}  // namespace talvern
