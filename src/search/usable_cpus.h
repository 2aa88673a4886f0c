// How many CPUs this process may run on: those its affinity mask holds,
// fewer where a control group's CPU quota allows less.
#ifndef TALVERN_SEARCH_USABLE_CPUS_H_
#define TALVERN_SEARCH_USABLE_CPUS_H_

#include <string>
#include <string_view>

namespace talvern {

// The CPUs of the process's affinity mask (as taskset sets it), or, where
// the control group (v2) of the process or one above it sets a CPU quota,
// that quota in whole CPUs rounded up when it is fewer. At least 1.
unsigned UsableCpus();

// The parts UsableCpus is made of.

// The whole CPUs that the text of a cpu.max file ("QUOTA PERIOD", in
// microseconds) allows, rounded up; 0 for no quota ("max PERIOD") or a
// text of another form.
unsigned CpusOfQuota(std::string_view cpuMax);

// The folder of a process's control group in the v2 hierarchy and the
// folder the hierarchy is mounted at, from the texts of /proc/PID/cgroup
// and /proc/PID/mountinfo; both empty when there is no such group.
struct GroupFolders {
  std::string group;
  std::string top;
};
GroupFolders GroupFoldersOf(std::string_view cgroups, std::string_view mountInfo);

// The least quota, in whole CPUs, of the cpu.max files of `folders.group`
// and of the folders above it up to `folders.top`; 0 for none.
unsigned GroupQuota(const GroupFolders& folders);

}  // namespace talvern

#endif  // TALVERN_SEARCH_USABLE_CPUS_H_
