#include "reconcile/discover_new_files.h"

#include <string>
#include <vector>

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
    const std::vector<const ListedFile*> files = search.UnknownFilesOf(prefix);
    for (std::size_t k = 0; k < files.size(); ++k) {
      if (stop.raised()) {
        return StoppedError(stop.signal());
      }
      // Each file added is marked known by its name: that look-up is
      // started some files early.
      constexpr std::size_t kAhead = 4;
      if (k + kAhead < files.size()) {
        search.Prefetch(files[k + kAhead]->Name());
      }
      const ListedFile* file = files[k];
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
