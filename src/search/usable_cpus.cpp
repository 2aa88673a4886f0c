/*
 * Takes the CPU count of the affinity mask and lowers it to the smallest control group quota
 * found. UsableCpus drives it: GroupFoldersOf turns two /proc texts into a folder path, and
 * GroupQuota climbs from that folder, handing each cpu.max text to CpusOfQuota. A file that cannot
 * be read becomes an empty text and ends up as 0, no limit, so no step reports an error.
 */
#include "search/usable_cpus.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <span>
#include <thread>

#include "files/file_access.h"

namespace talvern {

namespace {

// The whole text of a small file, empty when it cannot be read.
std::string ReadText(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    if (ReadToEnd(fd, &text) != 0) {
      // What was read before the failure is dropped, as a number cut short would still parse.
      text.clear();
    }
    ::close(fd);
  }
  return text;
}

// The lines of `text`, one after another, without their line ends.
template <typename Each>
void ForEachLine(std::string_view text, const Each& each) {
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    each(text.substr(0, end));
    // The last line may lack its line end: end + 1 would then pass the end of the text.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
}

// The fields of `line`, separated by spaces, into `fields` from the first.
void SplitFields(std::string_view line, std::span<std::string_view> fields) {
  for (std::string_view& field : fields) {
    // A line that runs out of fields gives empty ones for the rest, as npos is brought down to the
    // line's size.
    const std::size_t start = std::min(line.find_first_not_of(' '), line.size());
    line.remove_prefix(start);
    const std::size_t end = std::min(line.find(' '), line.size());
    field = line.substr(0, end);
    line.remove_prefix(end);
  }
}

}  // namespace

unsigned CpusOfQuota(std::string_view cpuMax) {
  const std::size_t space = cpuMax.find(' ');
  if (space == std::string_view::npos) {
    return 0;
  }
  std::uint64_t quota = 0;
  std::uint64_t period = 0;
  const char* const middle = cpuMax.data() + space;
  const char* const end = cpuMax.data() + cpuMax.size();
  auto [quotaEnd, quotaError] = std::from_chars(cpuMax.data(), middle, quota);
  auto [periodEnd, periodError] = std::from_chars(middle + 1, end, period);
  // Both numbers must fill their part of the text, but for one line end after the period; "max"
  // fails here, as it has no digits.
  if (quotaError != std::errc() || quotaEnd != middle || periodError != std::errc() ||
      (periodEnd != end && std::string_view(periodEnd, end) != "\n") || quota == 0 || period == 0) {
    return 0;
  }
  // Rounded up: 150000 of 100000 gives 249999 / 100000 = 2.
  return static_cast<unsigned>(std::min<std::uint64_t>((quota + period - 1) / period, 1u << 20));
}

GroupFolders GroupFoldersOf(std::string_view cgroups, std::string_view mountInfo) {
  // The v2 hierarchy's line reads "0::PATH".
  std::string group;
  ForEachLine(cgroups, [&](std::string_view line) {
    if (line.starts_with("0::/")) {
      // The slash stays, so the path can be put straight after a mount point.
      group = line.substr(3);
    }
  });
  if (group.empty()) {
    return {};
  }
  // A line of mountinfo: ID PARENT MAJOR:MINOR ROOT MOUNTPOINT OPTIONS...
  // - TYPE SOURCE OPTIONS, ROOT being the folder of the hierarchy that is
  // mounted there.
  GroupFolders folders;
  ForEachLine(mountInfo, [&](std::string_view line) {
    const std::size_t dash = line.find(" - ");
    if (!folders.group.empty() || dash == std::string_view::npos ||
        !line.substr(dash + 3).starts_with("cgroup2 ")) {
      return;
    }
    std::string_view fields[5];
    SplitFields(line.substr(0, dash), fields);
    const std::string root(fields[3]);
    // The slash after root keeps a mount of "/a" from matching the group "/ab".
    if (root != "/" && group != root && !group.starts_with(root + "/")) {
      return;
    }
    // With root "/a" mounted at "/m", the group "/a/b" leaves "/b" and becomes "/m/b".
    std::string below = root == "/" ? group : group.substr(root.size());
    while (!below.empty() && below.back() == '/') {
      below.pop_back();
    }
    folders.top = fields[4];
    folders.group = folders.top + below;
  });
  return folders;
}

unsigned GroupQuota(const GroupFolders& folders) {
  if (folders.group.empty() || !folders.group.starts_with(folders.top)) {
    return 0;
  }
  unsigned least = 0;
  std::string folder = folders.group;
  while (true) {
    const unsigned cpus = CpusOfQuota(ReadText(folder + "/cpu.max"));
    if (cpus != 0 && (least == 0 || cpus < least)) {
      least = cpus;
    }
    const std::size_t slash = folder.rfind('/');
    // Tested after the read, so the top folder's own cpu.max counts too.
    if (folder.size() <= folders.top.size() || slash == std::string::npos) {
      return least;
    }
    folder.erase(slash);
  }
}

unsigned UsableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  unsigned cpus = ::sched_getaffinity(0, sizeof set, &set) == 0
                      ? static_cast<unsigned>(CPU_COUNT(&set))
                      : std::thread::hardware_concurrency();
  const unsigned quota =
      GroupQuota(GroupFoldersOf(ReadText("/proc/self/cgroup"), ReadText("/proc/self/mountinfo")));
  if (quota != 0) {
    cpus = std::min(cpus, quota);
  }
  // hardware_concurrency may give 0 when it cannot tell.
  return std::max(cpus, 1u);
}

}  // namespace talvern
