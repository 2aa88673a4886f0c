/*
 * Collects the identities of the run's own files. Names are first resolved to paths, the backup
 * names are then derived from some of them, and last each path is looked up for its identity. A
 * name or path that fails at any of these steps is left out without an error.
 */
#include "reconcile/run_files.h"

#include <filesystem>
#include <string>

#include "commit/durable_file.h"
#include "dbase/database_path.h"
#include "definition/definition_reader.h"
#include "definition/exclusion_list.h"
#include "files/file_system.h"
#include "model/definition.h"
#include "summary/summary_report.h"

namespace talvern {

std::vector<FileIdentity> RunFileIdentities(const FileSystem& files, const Definition& definition) {
  std::vector<std::filesystem::path> paths;
  for (const char* name : {kDefinitionFileName, kExclusionFileName}) {
    if (Result<std::filesystem::path> path = files.Resolve(name); path.ok()) {
      paths.push_back(*path);
    }
  }
  // The catalog, the summary and the database, each with the earlier file
  // kept beside it as NAME.bak.
  std::vector<std::filesystem::path> kept;
  for (const std::string& name : {definition.catalogName, std::string(kSummaryFileName)}) {
    if (Result<std::filesystem::path> path = files.Resolve(name); path.ok()) {
      kept.push_back(*path);
    }
  }
  // An empty path counts as no database, so no backup name is made from it.
  if (Result<std::string> database = DatabasePath(files, definition.databaseName);
      database.ok() && !database->empty()) {
    kept.emplace_back(*database);
  }
  for (std::filesystem::path& path : kept) {
    paths.push_back(path);
    paths.push_back(BackupName(path.string()));
  }
  std::vector<FileIdentity> identities;
  for (const std::filesystem::path& path : paths) {
    // Paths without an identity are skipped, so the result can be shorter than `paths` and its
    // positions do not tell which file is which.
    if (std::optional<FileIdentity> identity = IdentityOf(path); identity) {
      identities.push_back(*identity);
    }
  }
  return identities;
}

}  // namespace talvern
