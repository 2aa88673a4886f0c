#include "reconcile/discover_new_files.h"

#include <string>
#include <vector>

#include "definition/exclusion_list.h"
#include "model/definition.h"
#include "reconcile/reconcile_entry.h"
#include "search/folder_search.h"

namespace talvern {

Status DiscoverNewFiles(const Definition& definition, FolderSearch& search, StopFlag stop,
                        const std::function<Status(const Outcome&)>& add,
                        const ExclusionList* exclusions) {
  Outcome outcome;
  outcome.kind = OutcomeKind::kAdded;
  CatalogEntry& entry = outcome.entry;
  for (std::size_t place = 0; place < definition.searchList.size(); ++place) {
    const std::string& prefix = definition.searchList[place];
    outcome.folder = place;
    if (stop.raised()) {
      return StoppedError(stop.signal());
    }
    // A name is known once a record carries it, whichever folder the
    // record came from. No two files of a folder have one name, so none of
    // these is made known by another added before it.
    const std::vector<const ListedFile*> files = search.UnknownFilesOf(prefix);
    for (std::size_t k = 0; k < files.size(); ++k) {
      if (stop.raised()) {
        return StoppedError(stop.signal());
      }
      const ListedFile* file = files[k];
      if (file->watched || (exclusions != nullptr && exclusions->Excludes(place, file->Name()))) {
        continue;
      }
      entry.name.assign(file->Name()).resize(kNameWidth, ' ');
      TakeFileFacts(*file, &outcome);
      entry.description = definition.defaultDescription;
      entry.code = definition.defaultCode;
      if (Status status = add(outcome); !status.ok()) {
        return status;
      }
      search.MarkKnownInTurn(files, k);
    }
  }
  return Status();
}

}  // namespace talvern
