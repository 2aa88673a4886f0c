// A file a run writes and, at its normal end, puts in the place of the
// earlier one: on the disk a DurableFile; where the run is to change
// nothing, one that only checks (commit/run_outputs.h says who makes which).
#ifndef TALVERN_COMMIT_OUTPUT_FILE_H_
#define TALVERN_COMMIT_OUTPUT_FILE_H_

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"
#include "files/file_error.h"

namespace talvern {

class OutputFile {
 public:
  virtual ~OutputFile() = default;

  // Starts the file that is to replace `target`; `shownName` is how
  // messages name it. What the target's name cannot take is refused now,
  // before any work (DurableFile::Open says what).
  virtual Status Open(const std::filesystem::path& target, std::string shownName) = 0;
  // Has the commit keep what stands at the target as `backup`; an output
  // error whose text is the system's reason when `backup` cannot be used.
  virtual Status KeepEarlierAs(const std::filesystem::path& backup, std::string shownBackup) = 0;
  // Adds `bytes` at the end of what was written.
  virtual Status Write(std::string_view bytes) = 0;
  // Writes all of `bytes` at `offset`, for writers that lay out a file of
  // their own. 0 or the errno of the call that failed; *written counts the
  // bytes that reached the file either way.
  virtual int WriteAt(std::string_view bytes, off_t offset, std::size_t* written) = 0;
  // Cuts or extends the file to `length` bytes; 0 or the errno.
  virtual int Resize(off_t length) = 0;
  // Drops what was written, leaving the target as it was; does nothing
  // once committed.
  virtual void Discard() = 0;

  // Whether the file has taken the target's place.
  virtual bool committed() const = 0;
  // Whether the commit kept the earlier file (KeepEarlierAs).
  virtual bool keptEarlier() const = 0;
  // After a failed commit, what became of the backup, as a message ends;
  // empty when it is as it was (DurableFile::BackupNote).
  virtual std::string BackupNote() const = 0;
  // What the system said about the last failure, for callers that word
  // their own message, and whether that message is one no FileErrorCode
  // says (a name the file system refuses, something other than a file at
  // the target's name, a folder that cannot be opened).
  virtual const FileError& failure() const = 0;
  virtual bool failureInWords() const = 0;
};

}  // namespace talvern

#endif  // TALVERN_COMMIT_OUTPUT_FILE_H_
