// What takes the names of entries still to come, so that the work of
// looking them up can start before they are read.
#ifndef TALVERN_BASE_NAME_LOOK_AHEAD_H_
#define TALVERN_BASE_NAME_LOOK_AHEAD_H_

#include <string_view>

namespace talvern {

class NameLookAhead {
 public:
  // The name columns of an entry a few entries before it is read, as the
  // line holds them. A hint only: no result may depend on it.
  virtual void Upcoming(std::string_view name) = 0;

 protected:
  ~NameLookAhead() = default;
};

}  // namespace talvern

#endif  // TALVERN_BASE_NAME_LOOK_AHEAD_H_
