// The program's temporary files: their one short name form, how one is made
// already locked by the run that makes it, and how the ones left by runs
// that did not end are found and removed without touching a live run's.
#ifndef TALVERN_COMMIT_TEMPORARY_FILES_H_
#define TALVERN_COMMIT_TEMPORARY_FILES_H_

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/stop_flag.h"

namespace talvern {

// Every temporary file is named ".talvern-" and six characters of 0-9 and
// a-z: fifteen bytes, so any name the file system takes can be an output,
// and the leading "." keeps it out of folder listings.
inline constexpr char kTemporaryPrefix[] = ".talvern-";
inline constexpr std::size_t kTemporarySuffixLength = 6;

// Whether `name` (a file name, no folder) has the temporaries' form.
bool IsTemporaryName(std::string_view name);

// The rule both sides keep. A live run's file of the form is always locked
// (flock, exclusive) and held so until its name is gone (renamed to its
// target or removed); the lock goes with the process however it ends. Where
// the file system allows, the file is made without a name (O_TMPFILE),
// given the mode 0600 and locked before it gets its name, so it is never
// seen unlocked; elsewhere it is made with no permission bits at all, locked
// at once, and only then given 0600. Its output's mode is given to it at
// the commit, just before the rename. So a file of the form that can be
// locked and has a permission bit belongs to no live run, nor does one with
// none whose modification time is more than a minute old; one with none
// and a newer time may be being made at this moment and is let be.

// Makes a new temporary file in `folder` (the working folder when empty),
// locked as above, with the mode 0600 whatever the umask. Returns 0 with
// *fd open for reading and writing and *path its name, or the errno of the
// call that failed, with nothing left behind. Where the file system has no
// locks the file is made all the same: no clean-up can lock it either, so
// none removes it.
int CreateLockedTemporary(const std::filesystem::path& folder, int* fd,
                          std::filesystem::path* path);

// Gives the regular file `file` a second name of the form beside it, a
// hard link, under the rule above: the file is opened and locked first, and
// *lockFd holds the lock until the caller closes it. So no clean-up takes
// the new name for one left behind while this run lives, and one the run
// leaves when killed is removed by the next clean-up, the file keeping its
// own name. Returns 0 with *link the new name, or the errno of the link
// that failed (EPERM, EXDEV, ... where the file system has no hard links).
// *lockFd is -1 when the file could not be opened or locked, and -1 after a
// failure.
int LinkLockedTemporary(const std::filesystem::path& file, int* lockFd,
                        std::filesystem::path* link);

// What the clean-up does with a file of the form that no live run holds.
enum class Leftovers {
  kRemove,
  // Names it and leaves everything as it was, for a dry run.
  kNameOnly,
};

// Removes every file of the form in each of `folders` (the working folder
// for an empty one; one reached by two names counts once) that no live run holds, and returns one
// line per file removed: "removed FOLDER/.talvern-1a2b3c, left by a run that did not end". A file
// without permission bits that this process may not open is given 0600 to be looked at, if it
// may, and given its mode back unless removed. A folder that cannot be read, and a file that
// cannot be opened, locked or removed, is passed by in silence. `stop` is looked at between the
// entries of a folder. With kNameOnly nothing is removed nor given a mode, and each line says
// "would remove FOLDER/.talvern-1a2b3c, ..."; a file without permission bits that this process
// may not open is named when it is this process's user's, as such a file would be removed.
std::vector<std::string> RemoveStaleTemporaries(std::span<const std::filesystem::path> folders,
                                                StopFlag stop = {},
                                                Leftovers leftovers = Leftovers::kRemove);

}  // namespace talvern

#endif  // TALVERN_COMMIT_TEMPORARY_FILES_H_
