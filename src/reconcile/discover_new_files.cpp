#include "reconcile/discover_new_files.h"

#include <cstdint>

#include "base/stop_flag.h"
#include "dbase/record_writer.h"
#include "disk/dates.h"
#include "disk/directory_search.h"
#include "display/counters.h"
#include "model/catalog_entry.h"
#include "model/definition.h"
#include "reconcile/place_entry.h"
#include "summary/summary_report.h"

namespace talvern {

bool DiscoverNewFiles(ReconcileContext& context, RecordWriter& writer, CatalogEntry* entry,
                      std::string* failure) {
  DirectorySearch& search = context.search;
  for (const std::string& prefix : context.definition.searchList) {
    if (context.stop.raised()) {
      return true;
    }
    std::int16_t status = search.FindFirst(prefix + "*.*", kOrdinaryFiles);
    while (status == kSearchMatch) {
      if (context.stop.raised()) {
        return true;
      }
      // A name is known once a record carries it, whichever folder the
      // record came from.
      if (!search.MatchKnown()) {
        std::string foundName(12, ' ');
        search.MatchName(&foundName);
        entry->offline = ' ';
        for (std::string& line : entry->extendedLines) {
          line.clear();
        }
        entry->name = foundName;

        int month = 0;
        int day = 0;
        int year = 0;
        search.MatchDate(&month, &day, &year);
        entry->month = month;
        entry->day = day;
        entry->year = year;
        entry->dateText = std::string(8, ' ');
        FormatDate(month, day, year, &entry->dateText);
        entry->dateNumber = DateNumber(month, day, year);

        std::int16_t low = 0;
        std::int64_t high = 0;
        search.MatchSize(&low, &high);
        entry->size = DiskSize(low, high);

        context.summary.WriteAdded(entry->name);
        context.counters.Raise(Counter::kAdded);

        entry->description = context.definition.defaultDescription;
        entry->code = context.definition.defaultCode;
        entry->found = true;
        if (!PlaceEntry(context, writer, entry, failure)) {
          return false;
        }
      }
      status = search.FindNext();
    }
  }
  return true;
}

}  // namespace talvern
