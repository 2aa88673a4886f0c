// The local calendar day of a modification time: from the time zone's
// table where it could be taken down, otherwise with the days already met
// remembered, so most files need no call into the C library's conversion
// (which takes a lock every thread shares).
#ifndef TALVERN_DATES_LOCAL_DAYS_H_
#define TALVERN_DATES_LOCAL_DAYS_H_

#include <array>
#include <cstdint>
#include <ctime>

#include "dates/dates.h"

namespace talvern {

class ZoneTable;

inline constexpr std::time_t kDaySeconds = 24 * 60 * 60;

// The years a packed day holds, and their first second and the one after
// their last (1980-01-01 and 2108-01-01, 00:00 UTC).
inline constexpr int kFirstPackedYear = 1980;
inline constexpr int kLastPackedYear = 2107;
inline constexpr std::time_t kFirstPackedSecond = 3652 * kDaySeconds;
inline constexpr std::time_t kPastPackedSecond = 50403 * kDaySeconds;

// The days of those years packed as DOS packs them: the years since 1980,
// month and day in 7, 4 and 5 bits. A day outside that range is held to
// its nearer end.
constexpr std::uint16_t PackDay(int year, int month, int day) {
  if (year < kFirstPackedYear) {
    return 1 << 5 | 1;
  }
  if (year > kLastPackedYear) {
    return (kLastPackedYear - kFirstPackedYear) << 9 | 12 << 5 | 31;
  }
  return static_cast<std::uint16_t>((year - kFirstPackedYear) << 9 | month << 5 | day);
}
// The first and the last day a packed day holds.
inline constexpr std::uint16_t kFirstPackedDay = PackDay(kFirstPackedYear, 1, 1);
inline constexpr std::uint16_t kLastPackedDay = PackDay(kLastPackedYear, 12, 31);
CalendarDate UnpackDay(std::uint16_t packed);

// One per thread: it is not shared.
class LocalDays {
 public:
  // With `zone`, which must outlive this object, every day is looked up in
  // it; without, the C library is asked and the days met are remembered.
  explicit LocalDays(const ZoneTable* zone = nullptr) : zone_(zone) {}

  // The day of `when` in local time, held to 1980-01-01 to 2107-12-31: an
  // earlier day gives the first, a later one the last.
  std::uint16_t PackedDayOf(std::time_t when);

 private:
  // A whole local day of one UTC offset: the 86400 seconds from `first`,
  // and that day. An empty slot has packed 0, no day's (months count
  // from 1).
  struct Day {
    std::time_t first = 0;
    std::uint16_t packed = 0;
  };
  static constexpr std::size_t kSlots = 512;

  // The slot a local day number falls in.
  static std::size_t SlotOf(std::time_t localSeconds);

  const ZoneTable* zone_;
  std::array<Day, kSlots> days_{};
  // The UTC offset last met, to find the slot of the next time.
  long offset_ = 0;
};

}  // namespace talvern

#endif  // TALVERN_DATES_LOCAL_DAYS_H_
