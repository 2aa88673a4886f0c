// The program's temporary files: their one short name form, how one is made
// already locked by the run that makes it, and how the ones left by runs
// that did not end are found and removed without touching a live run's.
#ifndef TALVERN_DISK_TEMPORARY_FILES_H_
#define TALVERN_DISK_TEMPORARY_FILES_H_

#include <sys/types.h>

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

// The rule both sides keep. A file of the form is made with no permission
// bits at all, locked (flock, exclusive) on the descriptor it was made
// with, and only then given its mode; its run holds that lock until the
// name is gone (renamed to its target or removed), and the lock goes with
// the process however it ends. So a file of the form that can be locked
// and has a permission bit belongs to no live run; one with none is being
// made at this moment (or was left at that very moment) and is let be.

// Makes a new temporary file in `folder` (the working folder when empty),
// locked as above and then given `mode`. Returns 0 with *fd open for
// reading and writing and *path its name, or the errno of the call that
// failed, with nothing left behind. Where the file system has no locks the
// file is made all the same: no clean-up can lock it either, so none
// removes it.
int CreateLockedTemporary(const std::filesystem::path& folder, mode_t mode, int* fd,
                          std::filesystem::path* path);

// Removes every file of the form in each of `folders` (the working folder
// for an empty one; one reached by two names counts once) that no live run holds, and returns one
// line per file removed: "removed FOLDER/.talvern-1a2b3c, left by a run that did not end". A folder
// that cannot be read, and a file that cannot be opened, locked or removed, is passed by in
// silence. `stop` is looked at between the entries of a folder.
std::vector<std::string> RemoveStaleTemporaries(std::span<const std::filesystem::path> folders,
                                                StopFlag stop = {});

}  // namespace talvern

#endif  // TALVERN_DISK_TEMPORARY_FILES_H_
