/*
 * Works out how many CPUs the process may use: the count in its affinity mask, lowered to its
 * cgroup v2 quota if that is smaller. The process's group is found in /proc and turned into a
 * folder under the hierarchy's mount point; cpu.max is then read there and in the folders above,
 * up to the mount point. A quota of 0 means no limit throughout, so text that is absent or does
 * not parse limits nothing.
 */
#include "disk/usable_cpus.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <thread>

namespace talvern {

namespace {

std::string ReadText(const std::string& path) {
  // A file that cannot be opened gives empty text.
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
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
  // An unlimited group reads "max 100000": the quota is no number, so the result is 0.
  if (quotaError != std::errc() || quotaEnd != middle || periodError != std::errc() ||
      (periodEnd != end && std::string_view(periodEnd, end) != "\n") || quota == 0 || period == 0) {
    return 0;
  }
  // Rounds up, so a part of a CPU counts as one: "150000 100000" gives 249999 / 100000 = 2.
  return static_cast<unsigned>(std::min<std::uint64_t>((quota + period - 1) / period, 1u << 20));
}

GroupFolders GroupFoldersOf(std::string_view cgroups, std::string_view mountInfo) {
  // The v2 hierarchy's line reads "0::PATH".
  std::string group;
  std::istringstream groupLines{std::string(cgroups)};
  for (std::string line; std::getline(groupLines, line);) {
    if (line.starts_with("0::/")) {
      // Keeps the leading slash: "0::/a/b" gives "/a/b".
      group = line.substr(3);
    }
  }
  if (group.empty()) {
    return {};
  }
  // A line of mountinfo: ID PARENT MAJOR:MINOR ROOT MOUNTPOINT OPTIONS...
  // - TYPE SOURCE OPTIONS, ROOT being the folder of the hierarchy that is
  // mounted there.
  std::istringstream mountLines{std::string(mountInfo)};
  for (std::string line; std::getline(mountLines, line);) {
    const std::size_t dash = line.find(" - ");
    if (dash == std::string::npos || !line.substr(dash + 3).starts_with("cgroup2 ")) {
      continue;
    }
    std::istringstream fields(line.substr(0, dash));
    std::string id, parent, device, root, top;
    fields >> id >> parent >> device >> root >> top;
    // The added slash keeps root "/a" from matching group "/ab".
    if (root != "/" && group != root && !group.starts_with(root + "/")) {
      continue;
    }
    // Group "/a/b" under root "/a" leaves "/b", and group "/" ends up empty, which makes the mount
    // point itself the folder.
    std::string below = root == "/" ? group : group.substr(root.size());
    while (!below.empty() && below.back() == '/') {
      below.pop_back();
    }
    return {top + below, top};
  }
  return {};
}

unsigned GroupQuota(const GroupFolders& folders) {
  if (folders.group.empty() || !folders.group.starts_with(folders.top)) {
    return 0;
  }
  unsigned least = 0;
  std::string folder = folders.group;
  while (true) {
    const unsigned cpus = CpusOfQuota(ReadText(folder + "/cpu.max"));
    // A parent's quota binds its children too, so the smallest one found counts.
    if (cpus != 0 && (least == 0 || cpus < least)) {
      least = cpus;
    }
    const std::size_t slash = folder.rfind('/');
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
  // hardware_concurrency may return 0 when the count is unknown.
  return std::max(cpus, 1u);
}

}  // namespace talvern
