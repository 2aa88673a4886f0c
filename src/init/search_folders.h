// The search folders of a new collection: the FOLDERs given to --init, or
// the subfolders of the collection's folder.
#ifndef TALVERN_INIT_SEARCH_FOLDERS_H_
#define TALVERN_INIT_SEARCH_FOLDERS_H_

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"

namespace talvern {

// The search list as TALVERN.DEF is to hold it, each folder relative to
// `base` with "\" between its parts and after the last ("FILES\",
// "CD\DISK1\"; ".\" for `base` itself), a folder given twice once. With
// `folders`, those, in their order: each must be a folder at or below
// `base` (symbolic links followed), or it is an input error naming it
// ("FILSE does not exist", "A.TXT is not a folder", "../x is not below
// FOLDER"). Without, every folder of `base` whose name does not begin with
// a ".", in byte order of the names, and ".\" where there is none.
Result<std::vector<std::string>> ChooseSearchFolders(const std::filesystem::path& base,
                                                     const std::vector<std::string>& folders);

}  // namespace talvern

#endif  // TALVERN_INIT_SEARCH_FOLDERS_H_
