// The outputs of a dry run: every check a run makes of its outputs is
// made, but no file is made, written, renamed or removed.
#ifndef TALVERN_COMMIT_DRY_OUTPUTS_H_
#define TALVERN_COMMIT_DRY_OUTPUTS_H_

#include <string>

#include "commit/run_outputs.h"

namespace talvern {

// Each file refuses what a DurableFile would refuse (DurableFile::Check
// stands for the temporary file) and takes the bytes written to it without
// keeping them, but for a file made as OutputText::kKept, whose bytes are
// held for TakeKept. The clean-up only names what
// it would remove ("would remove FOLDER/.talvern-1a2b3c, ..."), and the
// commit replaces nothing: each file's keptEarlier() then tells whether a
// commit would have kept the earlier one. The files must not outlive it.
class DryOutputs final : public RunOutputs {
 public:
  std::unique_ptr<OutputFile> NewFile(OutputText text = OutputText::kNotKept) override;
  std::vector<std::string> RemoveLeftovers(std::span<const std::filesystem::path> folders,
                                           StopFlag stop) override;
  Status Commit(std::initializer_list<OutputFile*> files, std::vector<std::string>* warnings,
                CommitOrder order) override;
  std::string Worded(const std::string&, const std::string& undone) const override {
    return undone;
  }

  // The bytes written to the kept file, handed over: none are held after.
  std::string TakeKept() { return std::move(kept_); }

 private:
  class CheckedFile;

  std::string kept_;
};

}  // namespace talvern

#endif  // TALVERN_COMMIT_DRY_OUTPUTS_H_
