// Writing an output wherever its name leads: a regular file, or a name not
// there yet, is replaced through a temporary file beside it, symbolic links
// followed to it; standard output, a character device and a named pipe are
// written through as they are, never renamed over or removed.
#ifndef TALVERN_COMMIT_OUTPUT_TARGET_H_
#define TALVERN_COMMIT_OUTPUT_TARGET_H_

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/stop_flag.h"
#include "commit/durable_file.h"

namespace talvern {

// Where `path` leads to a named pipe, opens it for writing without waiting
// and closes it again, so that a reader waiting at it sees the end of the
// file (with no reader, ENXIO, nothing happens): for a write-back that
// ends without writing to it. Anything else at `path` is left alone, a
// character device above all, which an open may rewind or hang up.
void EndReadersWait(const std::filesystem::path& path);

// NAME.bak beside the file that the symbolic links at `file` lead to (or
// beside `file` itself when they cannot be followed): where the
// write-back keeps an earlier file it replaces.
std::filesystem::path BackupBeside(const std::filesystem::path& file);

class OutputTarget {
 public:
  // `stop` is looked at while the target is opened and written.
  explicit OutputTarget(StopFlag stop) : stop_(stop) {}
  ~OutputTarget();
  OutputTarget(const OutputTarget&) = delete;
  OutputTarget& operator=(const OutputTarget&) = delete;

  // Standard output, open as `fd`; messages name it "standard output". An
  // output error when `fd` is not open for writing.
  Status FindStandardOutput(int fd);
  // Where writing `path` leads; `shownName` is how messages name it. A
  // symbolic link is followed, never replaced itself: one that leads to a
  // regular file has that file replaced, one that leads nowhere has the
  // file made at the name it gives. A path to the very file that
  // `standardOutput` has open (/dev/stdout, say) is written to that
  // descriptor; -1 for none. A folder ("Cannot write NAME: Is a
  // directory"), a block device, a socket and a name the system refuses
  // (too long, links in a circle) are output errors.
  Status Find(const std::filesystem::path& path, std::string shownName, int standardOutput);

  // Has the commit keep the file the target replaces as `backup` (see
  // DurableFile::KeepEarlierAs), checked now: an output error when that
  // name cannot be used ("Cannot write NAME: the earlier file cannot be
  // kept as NAME.bak (a folder has that name)"), or when the target is
  // written through, which replaces nothing.
  Status KeepEarlierAs(const std::filesystem::path& backup, std::string shownBackup);

  // Whether writing the target would write the existing file `file`, or
  // for a file made or replaced, also one of its name not there yet (see
  // WouldReplace).
  bool Writes(const std::filesystem::path& file) const;
  bool isStandardOutput() const { return way_ == Way::kStandardOutput; }
  // Whether a file is replaced through a temporary file, not written
  // through.
  bool replaces() const { return way_ == Way::kReplaced; }
  // The folder the temporary file goes in; none for a target written
  // through.
  std::optional<std::filesystem::path> temporaryFolder() const;

  // Makes the temporary file, or opens the device or named pipe: a named
  // pipe waits here for its reader, and a stop signal meanwhile gives a
  // stopped error ("Terminated; nothing was written").
  Status Open();
  // Appends bytes. Written through, an error names the bytes that got
  // there before it ("Cannot write NAME: Broken pipe; only the first 4096
  // bytes reached it"); a stop signal is looked at before each write and
  // whenever one waits.
  Status Write(std::string_view bytes);
  // Replaces the file (unless a stop signal came: nothing is replaced
  // then), or closes the device or named pipe; see DurableFile::Commit.
  Status Commit(std::vector<std::string>* warnings);

 private:
  enum class Way {
    kNone,            // not found yet
    kReplaced,        // through a temporary file beside replaced_
    kStandardOutput,  // written to fd_, which is not ours to close
    kWrittenThrough,  // a device or named pipe opened as fd_
  };

  // Gives file_ the backup's name, refused when it cannot be used.
  Status UseBackup();
  Error Refuse(int errorNumber) const;
  Error Refuse(const std::string& reason) const;
  // A failure while written through, naming what got there before it.
  Error FailThrough(int errorNumber) const;
  Error Stopped() const;
  void CloseThrough();

  StopFlag stop_;
  Way way_ = Way::kNone;
  std::filesystem::path path_;
  // The name the file is replaced at, links followed.
  std::filesystem::path replaced_;
  std::string shownName_;
  // Where the commit keeps the file replaced; empty to keep none.
  std::filesystem::path backup_;
  std::string shownBackup_;
  // What a target written through is, to be checked once it is opened.
  struct stat found_ {};
  int fd_ = -1;
  std::size_t written_ = 0;
  DurableFile file_;
};

}  // namespace talvern

#endif  // TALVERN_COMMIT_OUTPUT_TARGET_H_
