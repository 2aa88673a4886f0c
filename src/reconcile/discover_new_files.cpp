#include "reconcile/discover_new_files.h"

#include <string>

#include "disk/dates.h"
#include "disk/folder_search.h"
#include "model/definition.h"

namespace talvern {

Status DiscoverNewFiles(const Definition& definition, FolderSearch& search, StopFlag stop,
                        const std::function<Status(const Outcome&)>& add) {
  Outcome outcome;
  outcome.kind = OutcomeKind::kAdded;
  CatalogEntry& entry = outcome.entry;
  for (const std::string& prefix : definition.searchList) {
    if (stop.raised()) {
      return StoppedError(stop.signal());
    }
    for (const ListedFile* file : search.UnknownFilesOf(prefix)) {
      if (stop.raised()) {
        return StoppedError(stop.signal());
      }
      // A name is known once a record carries it, whichever folder the
      // record came from: one added from this folder may be known by now.
      if (file->marked) {
        continue;
      }
      entry.name.assign(file->Name()).resize(12, ' ');
      entry.date = file->date();
      entry.dateText = DateText(file->date());
      entry.size = static_cast<double>(file->size);
      entry.description = definition.defaultDescription;
      entry.code = definition.defaultCode;
      if (Status status = add(outcome); !status.ok()) {
        return status;
      }
    }
  }
  return Status();
}

}  // namespace talvern
