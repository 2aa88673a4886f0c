#include "reconcile/discover_new_files.h"

#include <string>
#include <vector>

#include "model/definition.h"
#include "reconcile/reconcile_entry.h"
#include "search/folder_search.h"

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
    // A name is known once a record carries it, whichever folder the
    // record came from: the files taken are marked known, so no later
    // folder adds one of their names.
    for (const ListedFile* file : search.TakeUnknownFiles(prefix)) {
      if (stop.raised()) {
        return StoppedError(stop.signal());
      }
      entry.name.assign(file->Name()).resize(kNameWidth, ' ');
      TakeFileFacts(*file, &outcome);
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
