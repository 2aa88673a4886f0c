// talvern --init [FOLDER...]: a new collection, and what it prints.
#ifndef TALVERN_INIT_INIT_COMMAND_H_
#define TALVERN_INIT_INIT_COMMAND_H_

#include <filesystem>

#include "base/stop_flag.h"
#include "init/init_collection.h"

namespace talvern {

// Makes the collection `request` asks for in `here` (InitCollection): the
// line saying what was written on standard output; what was removed, a
// fault and the warnings on standard error. Returns the exit status.
int InitCommand(const std::filesystem::path& here, const InitRequest& request);

}  // namespace talvern

#endif  // TALVERN_INIT_INIT_COMMAND_H_
