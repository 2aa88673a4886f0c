#include "reconcile/reconcile_entry.h"

#include <string>
#include <utility>

#include "dates/dates.h"
#include "model/definition.h"
#include "search/folder_search.h"

namespace talvern {

namespace {

// Whether the disk's day differs from the catalog's. The years are
// compared whole (the catalog's two digits as the reader took them); month
// and day as a DOS packed date holds them (PackDay), the month in four bits
// and the day in five, each from 1, so a catalog month or day that the
// packing folds (a month 17 is month 1) matches the day it folds to, and
// its file is not adjusted for it.
bool DatesDiffer(CalendarDate disk, CalendarDate catalog) {
  auto month = [](const CalendarDate& date) { return date.month & 15; };
  auto day = [](const CalendarDate& date) { return date.day & 31; };
  return disk.year != catalog.year || month(disk) != month(catalog) || day(disk) != day(catalog);
}

}  // namespace

void ReconcileEntry(const Definition& definition, FolderSearch& search, Outcome* outcome) {
  CatalogEntry& entry = outcome->entry;
  outcome->catalogDateText.reset();
  outcome->catalogSize.reset();
  if (entry.offline || definition.searchList.empty()) {
    outcome->kind = entry.offline ? OutcomeKind::kOffline : OutcomeKind::kUnverified;
    search.MarkKnown(entry.name);
    return;
  }

  const ListedFile* file = search.FindAndMark(entry.name, &outcome->folder);
  if (file == nullptr) {
    outcome->kind = OutcomeKind::kMissing;
    return;
  }
  outcome->kind = OutcomeKind::kVerified;
  TakeFileFacts(*file, outcome);
}

void TakeFileFacts(const ListedFile& file, Outcome* outcome) {
  CatalogEntry& entry = outcome->entry;
  const CalendarDate day = file.date();
  const auto size = static_cast<double>(file.size);
  entry.date = day;
  outcome->dayHeld = file.dayHeld;
  if (outcome->kind != OutcomeKind::kVerified) {
    entry.dateText = DateText(day);
    entry.size = size;
    return;
  }
  if (DatesDiffer(day, entry.catalogDate)) {
    // The disk's text over the catalog's, in place, once that is kept.
    outcome->catalogDateText = entry.dateText;
    if (entry.dateText.size() == kDateTextWidth) {
      PutDateText(day, entry.dateText.data());
    } else {
      entry.dateText = DateText(day);
    }
  }
  if (size != entry.size) {
    outcome->catalogSize = std::exchange(entry.size, size);
  }
}

}  // namespace talvern
