#include "dates/local_days.h"

#include "dates/zone_table.h"

namespace talvern {

namespace {

// `when` moved by `offset` seconds, wrapping round at the ends of the type:
// only the slot of a day is found so, and a time at the ends of the type
// has no day that a slot holds.
std::time_t Moved(std::time_t when, long offset) {
  return static_cast<std::time_t>(static_cast<std::uint64_t>(when) +
                                  static_cast<std::uint64_t>(offset));
}

std::uint16_t PackLocal(const std::tm& local) {
  return PackDay(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

}  // namespace

CalendarDate UnpackDay(std::uint16_t packed) {
  return CalendarDate{kFirstPackedYear + (packed >> 9), (packed >> 5) & 15, packed & 31};
}

std::size_t LocalDays::SlotOf(std::time_t localSeconds) {
  std::time_t day = localSeconds / kDaySeconds - (localSeconds % kDaySeconds < 0 ? 1 : 0);
  return static_cast<std::size_t>(day) % kSlots;
}

std::uint16_t LocalDays::PackedDayOf(std::time_t when) {
  if (zone_ != nullptr) {
    return zone_->PackedDayOf(when);
  }
  // The slot of the day `when` falls in if the offset is still the last
  // one met; a slot holds only the seconds of its own day, so a wrong
  // guess only misses.
  const Day& guess = days_[SlotOf(Moved(when, offset_))];
  if (guess.packed != 0 && guess.first <= when &&
      static_cast<std::uint64_t>(when) - static_cast<std::uint64_t>(guess.first) <
          static_cast<std::uint64_t>(kDaySeconds)) {
    return guess.packed;
  }
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) {
    return kFirstPackedDay;
  }
  offset_ = local.tm_gmtoff;
  const std::uint16_t packed = PackLocal(local);
  // The day is remembered only when its first and last seconds show the
  // clock at 00:00:00 and 23:59:59 of that same day, with the same offset:
  // no change of offset falls within it. (Leaving the day and coming back
  // within it would take two changes across midnight in one day.)
  const std::time_t first = when - (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
  const std::time_t last = first + kDaySeconds - 1;
  std::tm start{};
  std::tm end{};
  if (localtime_r(&first, &start) == nullptr || localtime_r(&last, &end) == nullptr) {
    return packed;
  }
  const bool whole = start.tm_gmtoff == local.tm_gmtoff && end.tm_gmtoff == local.tm_gmtoff &&
                     start.tm_yday == local.tm_yday && end.tm_yday == local.tm_yday &&
                     start.tm_year == local.tm_year && end.tm_year == local.tm_year &&
                     start.tm_hour == 0 && start.tm_min == 0 && start.tm_sec == 0 &&
                     end.tm_hour == 23 && end.tm_min == 59 && end.tm_sec == 59;
  if (whole) {
    days_[SlotOf(Moved(when, offset_))] = Day{first, packed};
  }
  return packed;
}

}  // namespace talvern
