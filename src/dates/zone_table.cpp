#include "dates/zone_table.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "dates/local_days.h"

namespace talvern {

namespace {

// The packed days' range, three days more either side: with any offset of
// less than two days, every time before the table is a day before 1980 and
// every time after it one after 2107.
constexpr std::time_t kStart = kFirstPackedSecond - 3 * kDaySeconds;
constexpr std::time_t kEnd = kPastPackedSecond + 3 * kDaySeconds;
constexpr std::time_t kLargestOffset = 2 * kDaySeconds - 1;
constexpr std::time_t kStep = ZoneTable::kStepSeconds;
constexpr int kStretchBits = 20;

struct Day {
  int year;
  int month;
  int day;
};

// The day of the Gregorian calendar that `localSeconds` (from 1970-01-01
// 00:00) fall in, for the times of the table and their local times: no
// sign or era comes into it, so 32-bit arithmetic does.
Day DayOf(std::int64_t localSeconds) {
  const auto days = static_cast<std::uint32_t>(localSeconds / kDaySeconds) + 719468;
  const std::uint32_t era = days / 146097;  // from 0000-03-01
  const std::uint32_t ofEra = days - era * 146097;
  const std::uint32_t yearOfEra = (ofEra - ofEra / 1460 + ofEra / 36524 - ofEra / 146096) / 365;
  const std::uint32_t ofYear = ofEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::uint32_t fromMarch = (5 * ofYear + 2) / 153;
  const auto day = static_cast<int>(ofYear - (153 * fromMarch + 2) / 5 + 1);
  const auto month = static_cast<int>(fromMarch < 10 ? fromMarch + 3 : fromMarch - 9);
  return Day{static_cast<int>(yearOfEra + era * 400) + (month <= 2 ? 1 : 0), month, day};
}

// The days of four years from one that is a leap year, each packed as
// PackDay packs it for the years 1980 to 1983.
constexpr std::array<std::uint16_t, 4 * 365 + 1> kFourYears = [] {
  std::array<std::uint16_t, 4 * 365 + 1> days{};
  constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::size_t at = 0;
  for (int year = 0; year < 4; ++year) {
    for (int month = 1; month <= 12; ++month) {
      const int last = kMonthDays[month - 1] + (year == 0 && month == 2 ? 1 : 0);
      for (int day = 1; day <= last; ++day) {
        days[at++] = static_cast<std::uint16_t>(year << 9 | month << 5 | day);
      }
    }
  }
  return days;
}();

// Days from 1970-01-01 to 1980-01-01, and from 1980-01-01 to 2100-03-01 and
// to 2108-01-01.
constexpr std::int64_t kDays1970To1980 = 3652;
constexpr std::int64_t kDaysToMarch2100 = 120 * 365 + 30 + 59;
constexpr std::int64_t kDaysTo2108 = 128 * 365 + 31;

// PackDay of the day DayOf gives `localSeconds` (not negative), from the
// four-year table: every fourth year from 1980 is a leap year but 2100,
// whose days from March on are counted one later.
std::uint16_t PackedLocalDay(std::int64_t localSeconds) {
  std::int64_t day = localSeconds / kDaySeconds - kDays1970To1980;
  if (day < 0) {
    return PackDay(1979, 12, 31);
  }
  if (day >= kDaysTo2108) {
    return PackDay(2108, 1, 1);
  }
  if (day >= kDaysToMarch2100) {
    ++day;
  }
  return static_cast<std::uint16_t>((day / kFourYears.size() * 4 << 9) +
                                    kFourYears[static_cast<std::size_t>(day) % kFourYears.size()]);
}

// The offset localtime_r gives `when`, provided its fields are those of
// `when` moved by that offset in days of 86400 seconds.
std::optional<std::int32_t> OffsetAt(std::time_t when) {
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr || local.tm_gmtoff < -kLargestOffset ||
      local.tm_gmtoff > kLargestOffset) {
    return std::nullopt;
  }
  const std::int64_t seconds = when + local.tm_gmtoff;
  const Day day = DayOf(seconds);
  const std::int64_t ofDay = seconds % kDaySeconds;
  if (day.year != local.tm_year + 1900 || day.month != local.tm_mon + 1 ||
      day.day != local.tm_mday ||
      ofDay != local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(local.tm_gmtoff);
}

// A change found: the first second of the new offset, and that offset.
struct Edge {
  std::time_t first;
  std::int32_t offset;
};

// Halves the indexes from `low` to `high`, of the times `first` + index *
// `step`, until they are neighbours, keeping the offset at `low`'s time
// `offset` and the one at `high`'s another, which *highOffset gets when
// that time is looked at. False when a conversion fails.
bool Halve(std::time_t first, std::time_t step, std::int32_t offset, std::int64_t* low,
           std::int64_t* high, std::optional<std::int32_t>* highOffset) {
  while (*high - *low > 1) {
    const std::int64_t mid = *low + (*high - *low) / 2;
    const std::optional<std::int32_t> at = OffsetAt(first + mid * step);
    if (!at) {
      return false;
    }
    if (*at == offset) {
      *low = mid;
    } else {
      *high = mid;
      *highOffset = at;
    }
  }
  return true;
}

// Narrows (`before`, `after`], where `before` has offset `offset` and
// `after` another, `afterOffset`, to the second where the offset is first
// another. `likely` is a time of day (seconds from 00:00 UTC) at which
// changes of this zone were seen, tried first; negative for none.
std::optional<Edge> FindChange(std::time_t before, std::time_t after, std::int32_t offset,
                               std::int32_t afterOffset, std::time_t likely) {
  std::int64_t lo = before;
  std::int64_t hi = after;
  std::optional<std::int32_t> hiOffset = afterOffset;
  if (likely >= 0) {
    // The times of day `likely` within the range, looked at by halves: the
    // first with another offset, and the second before it, which changes
    // already found often make the whole answer.
    const std::time_t first =
        lo + 1 + (likely - (lo + 1) % kDaySeconds + kDaySeconds) % kDaySeconds;
    std::int64_t low = -1;
    std::int64_t high = first <= hi ? (hi - first) / kDaySeconds + 1 : 0;
    std::optional<std::int32_t> highOffset;
    if (!Halve(first, kDaySeconds, offset, &low, &high, &highOffset)) {
      return std::nullopt;
    }
    if (low >= 0) {
      lo = first + low * kDaySeconds;
    }
    if (highOffset) {
      hi = first + high * kDaySeconds;
      hiOffset = highOffset;
      if (hi - 1 > lo) {
        const std::optional<std::int32_t> justBefore = OffsetAt(hi - 1);
        if (!justBefore) {
          return std::nullopt;
        }
        if (*justBefore == offset) {
          lo = hi - 1;
        } else {
          hi = hi - 1;
          hiOffset = justBefore;
        }
      }
    }
  }
  if (!Halve(0, 1, offset, &lo, &hi, &hiOffset)) {
    return std::nullopt;
  }
  return Edge{hi, *hiOffset};
}

// Whether the zone is a rule written in TZ with dates of its own for summer
// time ("EST5EDT,M3.2.0,M11.1.0"), not a file of the time zone database: the
// C library reads TZ as a file's name first, under TZDIR, and as a rule only
// when no such file opens. Such a rule may hold summer time for less than
// the walk's step, which the walk would miss; the database's zones and the
// rules their files end with change a week apart at the closest.
bool IsRuleWithDates() {
  const char* zone = std::getenv("TZ");
  if (zone == nullptr || *zone == ':' || std::strchr(zone, ',') == nullptr) {
    return false;
  }
  std::string path = zone;
  if (path.front() != '/') {
    const char* folder = std::getenv("TZDIR");
    path = std::string(folder != nullptr && *folder != '\0' ? folder : "/usr/share/zoneinfo") +
           "/" + path;
  }
  return ::access(path.c_str(), R_OK) != 0;
}

// Whether localtime_r converts `when`.
bool Converts(std::time_t when) {
  std::tm local{};
  return localtime_r(&when, &local) != nullptr;
}

}  // namespace

std::optional<ZoneTable> ZoneTable::Capture() {
  if (IsRuleWithDates()) {
    return std::nullopt;
  }
  ZoneTable table;
  std::optional<std::int32_t> offset = OffsetAt(kStart);
  if (!offset) {
    return std::nullopt;
  }
  table.changes_.push_back(Change{kStart, *offset});
  for (std::time_t at = kStart; at < kEnd - 1;) {
    const std::time_t next = std::min(at + kStep, kEnd - 1);
    const std::optional<std::int32_t> nextOffset = OffsetAt(next);
    if (!nextOffset) {
      return std::nullopt;
    }
    // Every change within the step, one after another.
    while (*nextOffset != *offset) {
      const std::size_t count = table.changes_.size();
      // The time of day of the change before the last, likely of the same
      // kind (into summer time, or out of it).
      const std::time_t likely =
          count >= 3 ? (table.changes_[count - 2].at % kDaySeconds + kDaySeconds) % kDaySeconds
                     : -1;
      const std::optional<Edge> edge = FindChange(at, next, *offset, *nextOffset, likely);
      if (!edge || table.changes_.size() > std::numeric_limits<std::uint16_t>::max()) {
        return std::nullopt;
      }
      table.changes_.push_back(Change{edge->first, edge->offset});
      at = edge->first;
      offset = edge->offset;
    }
    at = next;
  }
  const std::size_t stretches = static_cast<std::size_t>((kEnd - kStart) >> kStretchBits) + 1;
  table.stretches_.resize(stretches);
  std::size_t change = 0;
  for (std::size_t i = 0; i < stretches; ++i) {
    const std::time_t begins = kStart + (static_cast<std::time_t>(i) << kStretchBits);
    while (change + 1 < table.changes_.size() && table.changes_[change + 1].at <= begins) {
      ++change;
    }
    table.stretches_[i] = static_cast<std::uint16_t>(change);
  }
  // Far enough on, localtime_r fails (the year does not fit), and a failed
  // conversion gives the first day.
  std::time_t converts = kEnd;
  std::time_t fails = std::numeric_limits<std::time_t>::max();
  if (Converts(fails)) {
    table.neverFails_ = true;
  } else {
    while (fails - converts > 1) {
      const std::time_t mid = converts + (fails - converts) / 2;
      (Converts(mid) ? converts : fails) = mid;
    }
    table.failsFrom_ = fails;
  }
  return table;
}

std::uint16_t ZoneTable::PackedDayOf(std::time_t when) const {
  if (when < kStart) {
    return kFirstPackedDay;
  }
  if (when >= kEnd) {
    return neverFails_ || when < failsFrom_ ? kLastPackedDay : kFirstPackedDay;
  }
  std::size_t change = stretches_[static_cast<std::size_t>((when - kStart) >> kStretchBits)];
  while (change + 1 < changes_.size() && changes_[change + 1].at <= when) {
    ++change;
  }
  return PackedLocalDay(when + changes_[change].offset);
}

}  // namespace talvern
