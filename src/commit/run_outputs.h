// Where a conversion run's outputs go. The run is handed one RunOutputs,
// and that object alone decides whether the run changes anything: the run
// makes its files, cleans up after runs that did not end and commits
// through it, the same way either way. DiskOutputs writes to the disk;
// DryOutputs (commit/dry_outputs.h) makes, renames and removes nothing.
#ifndef TALVERN_COMMIT_RUN_OUTPUTS_H_
#define TALVERN_COMMIT_RUN_OUTPUTS_H_

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/stop_flag.h"
#include "commit/durable_file.h"
#include "commit/output_file.h"

namespace talvern {

// Whether a file's bytes are kept where nothing is written.
enum class OutputText { kNotKept, kKept };

class RunOutputs {
 public:
  virtual ~RunOutputs() = default;

  // A new output file, not yet opened; `text` says whether its bytes are
  // the run's text for printing (TALVERN.SUM's), which outputs that write
  // nothing keep for TakeText.
  virtual std::unique_ptr<OutputFile> NewFile(OutputText text = OutputText::kNotKept) = 0;
  // The clean-up of the temporary files that runs which did not end left
  // in `folders`, `stop` looked at between entries: one line per file
  // ("removed FOLDER/.talvern-1a2b3c, left by a run that did not end").
  virtual std::vector<std::string> RemoveLeftovers(std::span<const std::filesystem::path> folders,
                                                   StopFlag stop) = 0;
  // Puts `files` (made by NewFile, each closed) in the places of the
  // earlier ones, in `order`, as CommitTogether does: an error when one was
  // not replaced, a line in *warnings for a folder that could not be
  // flushed after the renames.
  virtual Status Commit(std::initializer_list<OutputFile*> files,
                        std::vector<std::string>* warnings, CommitOrder order) = 0;
  // Of two wordings of what the run does to its files, the one that holds
  // here: `done` where the files are changed ("was replaced"), `undone`
  // where nothing is ("would be replaced").
  virtual std::string Worded(const std::string& done, const std::string& undone) const = 0;
};

// The outputs on the disk: each file a DurableFile, the clean-up removing
// what it finds.
class DiskOutputs final : public RunOutputs {
 public:
  std::unique_ptr<OutputFile> NewFile(OutputText text = OutputText::kNotKept) override;
  std::vector<std::string> RemoveLeftovers(std::span<const std::filesystem::path> folders,
                                           StopFlag stop) override;
  Status Commit(std::initializer_list<OutputFile*> files, std::vector<std::string>* warnings,
                CommitOrder order) override;
  std::string Worded(const std::string& done, const std::string&) const override { return done; }
};

}  // namespace talvern

#endif  // TALVERN_COMMIT_RUN_OUTPUTS_H_
