// Opening named files, and reading and writing them whole, with every
// failure named by its FileError.
#ifndef TALVERN_FILES_FILE_ACCESS_H_
#define TALVERN_FILES_FILE_ACCESS_H_

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "files/file_error.h"

namespace talvern {

// The refusal of a name held by something other than a regular file, of
// the kind `mode` (from stat) gives: notAFile set and the kind named ("a
// folder has that name", "a named pipe has that name", ...).
FileError NotAFile(mode_t mode);

// Opens the regular file `path` (symbolic links followed) for reading bytes
// and returns the descriptor, or -1 with *error filled. Anything else of
// that name is refused before it is read, with notAFile set and the kind
// named ("a folder has that name", "a named pipe has that name", ...):
// a named pipe would block the open, and a device would never end.
int OpenToRead(const std::filesystem::path& path, FileError* error);

// Writes all of `bytes` at `offset` (at the current position when `offset`
// is negative), going on after short writes and interrupted calls. Returns
// 0 or the errno of the call that failed; *written counts the bytes that
// reached the file either way.
int WriteAll(int fd, std::string_view bytes, off_t offset, std::size_t* written);

// Reads up to `size` bytes at `offset` into *out, fewer at the end of the
// file. Returns 0 or the errno of the call that failed.
int ReadAt(int fd, std::size_t size, off_t offset, std::string* out);

// Reads from the current position to the end of the file, appending to
// *out. Returns 0 or the errno of the call that failed.
int ReadToEnd(int fd, std::string* out);

}  // namespace talvern

#endif  // TALVERN_FILES_FILE_ACCESS_H_
