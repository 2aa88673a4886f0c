/*
 * Passes one entry to the record writer and does the follow-up bookkeeping only when a record was
 * really written.
 */
#include "reconcile/place_entry.h"

#include "dbase/record_writer.h"
#include "disk/directory_search.h"
#include "display/counters.h"
#include "model/catalog_entry.h"

namespace talvern {

bool PlaceEntry(ReconcileContext& context, RecordWriter& writer, CatalogEntry* entry,
                std::string* failure) {
  switch (writer.HandOver(entry, failure)) {
    case RecordWriter::Result::kFailed:
      return false;
    case RecordWriter::Result::kWritten:
      context.counters.Raise(Counter::kTotalPlaced);
      context.search.MarkKnown(entry->name);
      break;
    // Still a success: the total and the known names stay as they were.
    case RecordWriter::Result::kNothingWritten:
      break;
  }
  return true;
}

}  // namespace talvern
