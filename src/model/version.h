// The program's version and author, as the title shows them and --version
// prints them.
#ifndef TALVERN_MODEL_VERSION_H_
#define TALVERN_MODEL_VERSION_H_

#include <string_view>

// The build sets the version number from the project's version.
#ifndef TALVERN_VERSION
#error "TALVERN_VERSION must be defined by the build"
#endif

namespace talvern {

// The version number alone: "0.6".
inline constexpr std::string_view kVersionNumber = TALVERN_VERSION;
// The text the title shows after its name: the version number and the
// byte 225.
inline constexpr char kVersionText[] = TALVERN_VERSION "\xE1";
// The line the title shows below "by".
inline constexpr std::string_view kAuthorLine = "The TALVERN Group";

}  // namespace talvern

#endif  // TALVERN_MODEL_VERSION_H_
