// Where the database a definition names lives on the host.
#ifndef TALVERN_DBASE_DATABASE_PATH_H_
#define TALVERN_DBASE_DATABASE_PATH_H_

#include <string>
#include <string_view>

#include "base/error.h"

namespace talvern {

class FileSystem;

// The host path of the database `name` names: spaces removed and letters
// upper-cased in the last component, ".DBF" appended when it holds no ".".
// Empty when no file name is left; the error of FileSystem::Resolve when
// the folder it names cannot be resolved.
Result<std::string> DatabasePath(const FileSystem& files, std::string_view name);

}  // namespace talvern

#endif  // TALVERN_DBASE_DATABASE_PATH_H_
