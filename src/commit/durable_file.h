// Replaces a file only once its new content is safely on disk.
#ifndef TALVERN_COMMIT_DURABLE_FILE_H_
#define TALVERN_COMMIT_DURABLE_FILE_H_

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "commit/output_file.h"
#include "files/early_writeback.h"
#include "files/file_error.h"

namespace talvern {

// The name an earlier file is kept under beside the one that replaces it,
// for its path or for its name as messages show it: NAME.bak.
std::string BackupName(std::string_view file);

// Whether the earlier file of a target can be kept as `backup`: an output
// error whose text is the system's reason when the file system refuses the
// name ("File name too long") or something other than a file or a
// symbolic link has it ("a folder has that name").
Status CheckBackupName(const std::filesystem::path& backup);

// The order in which CommitTogether renames its files.
enum class CommitOrder { kAsListed, kLastFirst };

// Writes into a temporary file beside the target, of the program's short
// form (".talvern-1a2b3c", see commit/temporary_files.h), locked for as long
// as this object has it. Commit makes it the target; until then the target
// is untouched, and a file never committed is removed.
class DurableFile final : public OutputFile {
 public:
  DurableFile() = default;
  ~DurableFile() override;
  DurableFile(const DurableFile&) = delete;
  DurableFile& operator=(const DurableFile&) = delete;

  // Creates the temporary file for `target`; `shownName` is how messages
  // name the target. A target that is a folder, or a file this process may
  // not write, is refused as writing it in place would be (EISDIR, EACCES),
  // and so is a device, named pipe or socket (not through a symbolic link:
  // "a device has that name"), as the rename would put a file in its
  // place. The target's folder is
  // opened now and kept for its flush at the commit, so one that cannot be
  // opened is refused before any work ("Cannot open the folder of NAME to
  // flush it: reason"). An output error when it cannot be created, or when
  // the system refuses the target's name (ENAMETOOLONG).
  Status Open(const std::filesystem::path& target, std::string shownName) override;
  // Refuses what Open refuses but makes nothing: in place of the temporary
  // file being made, the target's folder is checked for writing, and the
  // folder is not kept. Nothing can be written or committed then.
  Status Check(const std::filesystem::path& target, std::string shownName);
  // At the commit, keeps what stands at the target then as `backup` (beside
  // it, an older file of that name replaced; `shownBackup` is how messages
  // name it), costing no copy: a regular file gets that name as a second
  // one, a hard link, before the new file takes the target's name, so at
  // every moment the target or `backup` holds the earlier file. Where the
  // file system has no hard links, and for a symbolic link, the earlier one
  // is renamed to `backup` instead. CheckBackupName's error when `backup`
  // cannot be used: the target is then replaced without a copy.
  Status KeepEarlierAs(const std::filesystem::path& backup, std::string shownBackup) override;
  // Appends `bytes`, starting the writeback of what was appended piece by
  // piece (EarlyWriteback); a write fault it reports fails the write.
  Status Write(std::string_view bytes) override;
  // Writes `bytes` at `offset`, starting the writeback of the file up to
  // their end likewise, for a file written from its start on.
  int WriteAt(std::string_view bytes, off_t offset, std::size_t* written) override;
  int Resize(off_t length) override;
  // Flushes the data to the disk, gives the file the target's mode (the
  // earlier file's, or 0666 less the umask for a new one), renames it to
  // the target (a symbolic link of that name is replaced, not followed) and
  // flushes the folder, so the new name survives a crash as well. A
  // temporary name that a rename leaves leading to the file in place (one
  // between two names of one file does nothing) is removed. An error
  // only when the target was not replaced: should the folder's flush fail
  // after the rename, the file is in place all the same, and a line saying
  // so goes to *warnings ("NAME was replaced, but its folder could not be
  // flushed to disk (reason): ..."). Once committed, later calls do nothing.
  Status Commit(std::vector<std::string>* warnings);
  // Removes the temporary file, leaving the target as it was; does
  // nothing once committed.
  void Discard() override;

  bool committed() const override { return committed_; }
  bool keptEarlier() const override { return keptEarlier_; }
  // After a failed commit, what became of the backup, as a message ends:
  // empty when it is as it was, else "the earlier NAME is also kept as
  // NAME.bak" (a second name of it, the target still holding it), "the
  // older NAME.bak is gone" (renamed over where the file system has no
  // hard links, the earlier file then given its name back) or "the earlier
  // NAME could not be put back: it is NAME.bak"; the first and the last
  // add ", in place of the older backup" when there was one.
  std::string BackupNote() const override;
  const FileError& failure() const override { return failure_; }
  bool failureInWords() const override {
    return failure_.nameRefused || failure_.notAFile || folderRefused_;
  }

 private:
  friend Status CommitTogether(const std::vector<DurableFile*>& files,
                               std::vector<std::string>* warnings, CommitOrder order);

  // What Open and Check refuse at the target itself; notes its mode.
  Status CheckTarget(const std::filesystem::path& target, std::string shownName);
  // Opens the target's folder for its flush at the commit.
  Status OpenFolder();
  // Commit without the folder's flush.
  Status CommitLeavingFolder();
  // Gives what stands at the target the backup's name; *renamedAway when
  // it was renamed there, the target's name left free.
  Status KeepEarlier(bool* renamedAway);
  // The ways a failed commit can leave the backup (see BackupNote).
  enum class BackupChange { kNone, kHoldsEarlier, kGone, kOnlyCopy };
  // "Disk full writing NAME" or "Cannot write NAME: reason"; the
  // temporary file is removed.
  Error Fail(int errorNumber, FileOperation operation);
  Error Fail(const FileError& failure, const std::string& text);
  void CloseFolder();

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::string shownName_;
  // Where the commit keeps the earlier file; empty to keep none.
  std::filesystem::path backup_;
  std::string shownBackup_;
  // The mode the target gets at the commit.
  mode_t mode_ = 0;
  int fd_ = -1;
  // The bytes Write appended, and their pages' way to the disk.
  off_t appended_ = 0;
  EarlyWriteback writeback_;
  // Holds the lock during Commit, from the close of fd_ to the rename.
  int lockFd_ = -1;
  // The target's folder, opened for its flush after the rename.
  int folderFd_ = -1;
  bool committed_ = false;
  bool keptEarlier_ = false;
  BackupChange backupChange_ = BackupChange::kNone;
  // Whether another file stood at the backup's name when the commit began.
  bool olderBackup_ = false;
  bool folderRefused_ = false;
  FileError failure_;
};

// Commits `files` in `order`, stopping at the first failure, then flushes
// each folder they are in once: files side by side need one flush. An
// error only when a file was not replaced (committed() tells which were);
// a folder whose flush fails after all the renames gives one line to
// *warnings, naming the files in it as listed ("A and B were replaced, but
// their folder could not be flushed to disk (reason): ...").
Status CommitTogether(const std::vector<DurableFile*>& files, std::vector<std::string>* warnings,
                      CommitOrder order = CommitOrder::kAsListed);

}  // namespace talvern

#endif  // TALVERN_COMMIT_DURABLE_FILE_H_
