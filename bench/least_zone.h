/* The least-work run's local dates: the time zone taken down once as a
 * table of its offsets from UTC over 1980-2107 (localtime_r asked every
 * four days and, where the offset changed, until the change is found to
 * the second), so that a file's date is a look-up any thread may make at
 * once, with no lock. A zone that cannot be taken down so (one counting
 * leap seconds) is converted by one localtime_r a file. */
#ifndef LEAST_ZONE_H
#define LEAST_ZONE_H

#include <stdint.h>
#include <time.h>

struct zone_change {
  time_t at; /* the offset holds from here on */
  int32_t offset;
};

struct zone {
  int captured;
  struct zone_change* changes;
  size_t change_count;
  /* For each stretch of 2^20 seconds from the start, the change in force
   * at its beginning. */
  uint32_t* stretches;
  /* Past the table localtime_r fails from here on, unless never_fails. */
  time_t fails_from;
  int never_fails;
};

void zone_capture(struct zone* zone);
/* The local day of `when` as YYYYMMDD, held to 1980-01-01 .. 2107-12-31
 * (a time localtime_r cannot convert gives the first). */
uint32_t zone_date(const struct zone* zone, time_t when);

#endif
