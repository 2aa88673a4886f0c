// The process's time zone taken down once as a table of its offsets from
// UTC over the days a listed file can carry, so that the local day of a
// time is found without the C library, by any number of threads at once.
#ifndef TALVERN_DATES_ZONE_TABLE_H_
#define TALVERN_DATES_ZONE_TABLE_H_

#include <cstdint>
#include <ctime>
#include <optional>
#include <vector>

namespace talvern {

class ZoneTable {
 public:
  // The step of the walk that takes a zone down: a zone is taken to change
  // its offset no more than once within it.
  static constexpr std::time_t kStepSeconds = 4 * 24 * 60 * 60;

  // Takes down the zone the C library converts in now (TZ, else the
  // system's) over 1980-2107 in local time and some days more either
  // side: localtime_r is asked every kStepSeconds and, where the offset
  // changed, until the change is found to the second. Empty where the zone
  // cannot be taken down so: one that counts leap seconds (right/...), one
  // whose answers do not hold together as offsets, and a rule written in TZ
  // with summer time dates of its own, which may be days apart. The zones
  // of the time zone database hold to the step: no two changes of offset
  // of any of them from 1980 on are less than six days apart.
  static std::optional<ZoneTable> Capture();

  // The day of `when` in local time, packed as PackDay packs it and held
  // to 1980-01-01 to 2107-12-31, as LocalDays gives it.
  std::uint16_t PackedDayOf(std::time_t when) const;

 private:
  // The offset in force from `at` on.
  struct Change {
    std::time_t at;
    std::int32_t offset;
  };

  ZoneTable() = default;

  // The first change is at the table's start.
  std::vector<Change> changes_;
  // For each stretch of 2^kStretchBits seconds from the start, the change
  // in force at its beginning.
  std::vector<std::uint16_t> stretches_;
  // Times after the table: localtime_r fails from here on (a year beyond
  // its range), unless `neverFails_`.
  std::time_t failsFrom_ = 0;
  bool neverFails_ = false;
};

}  // namespace talvern

#endif  // TALVERN_DATES_ZONE_TABLE_H_
