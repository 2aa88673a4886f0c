/*
 * Carries out a run's output steps on the disk by passing them to the durable-file and
 * temporary-file code, keeping no state between calls.
 */
#include "commit/run_outputs.h"

#include "commit/durable_file.h"
#include "commit/temporary_files.h"

namespace talvern {

std::unique_ptr<OutputFile> DiskOutputs::NewFile(OutputText) {
  return std::make_unique<DurableFile>();
}

std::vector<std::string> DiskOutputs::RemoveLeftovers(
    std::span<const std::filesystem::path> folders, StopFlag stop) {
  return RemoveStaleTemporaries(folders, stop, Leftovers::kRemove);
}

Status DiskOutputs::Commit(std::initializer_list<OutputFile*> files,
                           std::vector<std::string>* warnings, CommitOrder order) {
  // Every file here came from NewFile.
  std::vector<DurableFile*> durable;
  for (OutputFile* file : files) {
    // Unchecked cast: another OutputFile type here would be undefined behaviour. The list's order
    // is kept, since `order` refers to it: {database, summary} with kLastFirst replaces the
    // summary first.
    durable.push_back(static_cast<DurableFile*>(file));
  }
  return CommitTogether(durable, warnings, order);
}

}  // namespace talvern
