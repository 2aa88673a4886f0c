// Which of several files was modified last.
#ifndef TALVERN_FILES_MODIFICATION_TIME_H_
#define TALVERN_FILES_MODIFICATION_TIME_H_

#include <filesystem>
#include <initializer_list>

namespace talvern {

// Whether `file` (symbolic links followed) was modified later than each of
// `others`. False when the facts of any of them cannot be read: what is not
// known is not said.
bool ModifiedAfter(const std::filesystem::path& file,
                   std::initializer_list<std::filesystem::path> others);

}  // namespace talvern

#endif  // TALVERN_FILES_MODIFICATION_TIME_H_
