#include "commit/dry_outputs.h"

#include <sys/stat.h>

#include <utility>

#include "commit/durable_file.h"
#include "commit/temporary_files.h"

namespace talvern {

class DryOutputs::CheckedFile final : public OutputFile {
 public:
  // `kept` is where the bytes written go, or null to keep none.
  explicit CheckedFile(std::string* kept) : kept_(kept) {}

  Status Open(const std::filesystem::path& target, std::string shownName) override {
    target_ = target;
    backupTaken_ = false;
    keptEarlier_ = false;
    settled_ = false;
    if (kept_ != nullptr) {
      kept_->clear();
    }
    return check_.Check(target, std::move(shownName));
  }
  Status KeepEarlierAs(const std::filesystem::path& backup, std::string shownBackup) override {
    Status status = check_.KeepEarlierAs(backup, std::move(shownBackup));
    backupTaken_ = status.ok();
    return status;
  }
  Status Write(std::string_view bytes) override {
    if (kept_ != nullptr) {
      kept_->append(bytes);
    }
    return Status();
  }
  int WriteAt(std::string_view bytes, off_t, std::size_t* written) override {
    *written = bytes.size();
    return 0;
  }
  int Resize(off_t) override { return 0; }
  // Before the commit, what was kept goes: a failed run prints nothing.
  void Discard() override {
    if (kept_ != nullptr && !settled_) {
      kept_->clear();
    }
  }

  // What the commit would do: keep the earlier file when there is one and
  // its backup was taken. What was kept then stays.
  void CommitInThought() {
    struct stat facts {};
    keptEarlier_ = backupTaken_ && ::lstat(target_.c_str(), &facts) == 0;
    settled_ = true;
  }

  bool committed() const override { return false; }
  bool keptEarlier() const override { return keptEarlier_; }
  std::string BackupNote() const override { return ""; }
  const FileError& failure() const override { return check_.failure(); }
  bool failureInWords() const override { return check_.failureInWords(); }

 private:
  // Makes the checks a DurableFile makes, never opening one.
  DurableFile check_;
  std::filesystem::path target_;
  std::string* const kept_;
  bool backupTaken_ = false;
  bool keptEarlier_ = false;
  bool settled_ = false;
};

std::unique_ptr<OutputFile> DryOutputs::NewFile(OutputText text) {
  return std::make_unique<CheckedFile>(text == OutputText::kKept ? &kept_ : nullptr);
}

std::vector<std::string> DryOutputs::RemoveLeftovers(std::span<const std::filesystem::path> folders,
                                                     StopFlag stop) {
  return RemoveStaleTemporaries(folders, stop, Leftovers::kNameOnly);
}

Status DryOutputs::Commit(std::initializer_list<OutputFile*> files, std::vector<std::string>*,
                          CommitOrder) {
  // Every file here came from NewFile.
  for (OutputFile* file : files) {
    static_cast<CheckedFile*>(file)->CommitInThought();
  }
  return Status();
}

}  // namespace talvern
