/*
 * Works out once where the local offset from UTC changes, then turns times into dates by table
 * look-up. zone_capture probes offset_at every four days, has find_change narrow each difference
 * seen to its second, and appends the result with add_change in rising time order. It then builds
 * an index of stretches over those changes. zone_date takes the change its stretch starts with,
 * walks forward to the one in force and lets date_of_local make the date. zone_capture must have
 * finished before zone_date is called, which only reads the zone.
 */
#define _GNU_SOURCE
#include "least_zone.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "least_common.h"

#define DAY 86400
/* 1980-01-01 and 2108-01-01 00:00 UTC, three days more either side. */
#define START ((time_t)315532800 - 3 * DAY)
#define END ((time_t)4354819200 + 3 * DAY)
/* One second short of two days, so the three days' margin in START and END outweighs it: a time
   before START is still in 1979 locally, and one from END on is already in 2108. */
#define LARGEST_OFFSET (2 * DAY - 1)
#define STEP (4 * DAY)
#define STRETCH_BITS 20
#define FIRST_DATE 19800101u
#define LAST_DATE 21071231u

/* C division rounds toward zero, so a negative remainder takes one more off: -1 second gives day
   -1, not day 0. `b` must be positive. */
static int64_t floor_div(int64_t a, int64_t b) {
  return a / b - (a % b < 0 ? 1 : 0);
}

/* Year, month and day of the day `days` after 1970-01-01. */
static void civil(int64_t days, int64_t* year, int* month, int* day) {
  /* Counts from 1 March of year 0, which puts the leap day last in its year. Day 0 becomes 719468:
     era 4, year 369 of it, day 306 of that year, month 10 from March, hence 1 January 1970. */
  days += 719468;
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  unsigned of_era = (unsigned)(days - era * 146097);
  unsigned year_of_era = (of_era - of_era / 1460 + of_era / 36524 - of_era / 146096) / 365;
  unsigned of_year = of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  unsigned from_march = (5 * of_year + 2) / 153;
  *day = (int)(of_year - (153 * from_march + 2) / 5 + 1);
  *month = (int)(from_march < 10 ? from_march + 3 : from_march - 9);
  *year = year_of_era + era * 400 + (*month <= 2);
}

static uint32_t date_of_local(int64_t local_seconds) {
  int64_t year;
  int month, day;
  civil(floor_div(local_seconds, DAY), &year, &month, &day);
  if (year < 1980) {
    return FIRST_DATE;
  }
  if (year > 2107) {
    return LAST_DATE;
  }
  return (uint32_t)(year * 10000 + month * 100 + day);
}

/* localtime_r's offset at `when`; 0 in *ok when it fails or its fields are
 * not `when` moved by that offset (leap seconds). */
static int32_t offset_at(time_t when, int* ok) {
  struct tm local;
  *ok = 0;
  /* Bounding the offset first keeps the margins round the table valid. */
  if (localtime_r(&when, &local) == NULL || local.tm_gmtoff < -LARGEST_OFFSET ||
      local.tm_gmtoff > LARGEST_OFFSET) {
    return 0;
  }
  int64_t seconds = (int64_t)when + local.tm_gmtoff;
  int64_t days = floor_div(seconds, DAY);
  int64_t year;
  int month, day;
  civil(days, &year, &month, &day);
  *ok = year == local.tm_year + 1900LL && month == local.tm_mon + 1 && day == local.tm_mday &&
        seconds - days * DAY == local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  return (int32_t)local.tm_gmtoff;
}

/* Halves the indexes from *low to *high, of the times first + index * step,
 * until they are neighbours, the offset at *low's time `offset` and at
 * *high's another, which *high_offset gets when that time is looked at.
 * Gives 0 when a conversion fails. */
static int halve(time_t first, time_t step, int32_t offset, int64_t* low, int64_t* high,
                 int32_t* high_offset, int* found) {
  int ok;
  /* *low and *high are never converted here, so a caller may pass -1 or one past the last index as
     ends. */
  while (*high - *low > 1) {
    int64_t mid = *low + (*high - *low) / 2;
    int32_t o = offset_at(first + mid * step, &ok);
    if (!ok) {
      return 0;
    }
    if (o == offset) {
      *low = mid;
    } else {
      *high = mid;
      *high_offset = o;
      *found = 1;
    }
  }
  return 1;
}

/* Narrows (lo, hi], offset `offset` at lo and another at hi, to the second
 * the offset first differs; tries the times of day `likely` (-1: none)
 * first. Gives 0 when a conversion fails. */
static int find_change(time_t lo, time_t hi, int32_t offset, int32_t hi_offset, time_t likely,
                       time_t* at, int32_t* new_offset) {
  int ok;
  int found = 0;
  if (likely >= 0) {
    /* The first time after lo at that time of day: with lo + 1 at 10:00 and `likely` 07:00, it is
       21 hours on. */
    time_t first = lo + 1 + ((likely - (lo + 1) % DAY) % DAY + DAY) % DAY;
    int64_t low = -1;
    int64_t high = first <= hi ? (hi - first) / DAY + 1 : 0;
    int32_t high_offset = 0;
    if (!halve(first, DAY, offset, &low, &high, &high_offset, &found)) {
      return 0;
    }
    if (low >= 0) {
      lo = first + low * DAY;
    }
    if (found) {
      hi = first + high * DAY;
      hi_offset = high_offset;
      /* If the second before still has the old offset, the change is exactly at hi and the halving
         by seconds below has nothing left to do. */
      if (hi - 1 > lo) {
        int32_t o = offset_at(hi - 1, &ok);
        if (!ok) {
          return 0;
        }
        if (o == offset) {
          lo = hi - 1;
        } else {
          hi = hi - 1;
          hi_offset = o;
        }
      }
    }
  }
  int64_t low = lo;
  int64_t high = hi;
  if (!halve(0, 1, offset, &low, &high, &hi_offset, &found)) {
    return 0;
  }
  *at = high;
  *new_offset = hi_offset;
  return 1;
}

/* Unlike offset_at, asks only whether the conversion succeeds, whatever the offset. */
static int converts(time_t when) {
  struct tm local;
  return localtime_r(&when, &local) != NULL;
}

static void add_change(struct zone* zone, size_t* room, time_t at, int32_t offset) {
  if (zone->change_count == *room) {
    *room = *room * 2 + 64;
    zone->changes = realloc(zone->changes, *room * sizeof *zone->changes);
    if (zone->changes == NULL) {
      die("memory");
    }
  }
  zone->changes[zone->change_count].at = at;
  zone->changes[zone->change_count].offset = offset;
  ++zone->change_count;
}

void zone_capture(struct zone* zone) {
  memset(zone, 0, sizeof *zone);
  tzset();
  size_t room = 0;
  int ok;
  int32_t offset = offset_at(START, &ok);
  if (!ok) {
    return;
  }
  add_change(zone, &room, START, offset);
  for (time_t at = START; at < END - 1;) {
    time_t next = at + STEP < END - 1 ? at + STEP : END - 1;
    int32_t next_offset = offset_at(next, &ok);
    if (!ok) {
      return;
    }
    /* One step may hold several changes, so the search resumes from the one just found until the
       offset agrees with that at `next`. */
    while (next_offset != offset) {
      size_t count = zone->change_count;
      /* Looks two changes back because summer time's start and end alternate; entry 0 is START,
         not a change, hence at least three entries. */
      time_t likely = count >= 3 ? (zone->changes[count - 2].at % DAY + DAY) % DAY : -1;
      time_t change;
      int32_t changed;
      if (!find_change(at, next, offset, next_offset, likely, &change, &changed)) {
        return;
      }
      add_change(zone, &room, change, changed);
      at = change;
      offset = changed;
    }
    at = next;
  }
  size_t stretches = (size_t)((END - START) >> STRETCH_BITS) + 1;
  zone->stretches = malloc(stretches * sizeof *zone->stretches);
  if (zone->stretches == NULL) {
    die("memory");
  }
  size_t change = 0;
  for (size_t i = 0; i < stretches; ++i) {
    time_t begins = START + ((time_t)i << STRETCH_BITS);
    while (change + 1 < zone->change_count && zone->changes[change + 1].at <= begins) {
      ++change;
    }
    zone->stretches[i] = (uint32_t)change;
  }
  /* Halves between END and a time known to fail, down to the first failing second. */
  time_t good = END;
  time_t bad = INT64_MAX;
  if (converts(bad)) {
    zone->never_fails = 1;
  } else {
    while (bad - good > 1) {
      time_t mid = good + (bad - good) / 2;
      if (converts(mid)) {
        good = mid;
      } else {
        bad = mid;
      }
    }
    zone->fails_from = bad;
  }
  /* Set last, so an early return above leaves zone_date converting with localtime_r. */
  zone->captured = 1;
}

uint32_t zone_date(const struct zone* zone, time_t when) {
  if (!zone->captured) {
    struct tm local;
    if (localtime_r(&when, &local) == NULL || local.tm_year + 1900 < 1980) {
      return FIRST_DATE;
    }
    if (local.tm_year + 1900 > 2107) {
      return LAST_DATE;
    }
    return (uint32_t)((local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday);
  }
  if (when < START) {
    return FIRST_DATE;
  }
  if (when >= END) {
    return zone->never_fails || when < zone->fails_from ? LAST_DATE : FIRST_DATE;
  }
  size_t change = zone->stretches[(when - START) >> STRETCH_BITS];
  while (change + 1 < zone->change_count && zone->changes[change + 1].at <= when) {
    ++change;
  }
  return date_of_local((int64_t)when + zone->changes[change].offset);
}
