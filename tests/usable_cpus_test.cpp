#include "search/usable_cpus.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "search/listing_pool.h"
#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

TEST(UsableCpus, AQuotaIsWholeCpusRoundedUp) {
  struct Case {
    std::string_view text;
    unsigned cpus;
  };
  // 150000 of 100000 is one and a half CPUs and gives 2. Text that is not exactly two positive
  // numbers gives 0.
  const Case kCases[] = {
      {"100000 100000\n", 1}, {"150000 100000\n", 2}, {"50000 100000", 1},
      {"800000 100000\n", 8}, {"max 100000\n", 0},    {"", 0},
      {"100000\n", 0},        {"0 100000", 0},        {"-5 100000", 0},
      {"100 0", 0},           {"12x 100", 0},         {"100 100 100", 0},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.cpus, CpusOfQuota(c.text)) << c.text;
  }
}

TEST(UsableCpus, TheGroupFolderIsFoundInTheV2Hierarchy) {
  // The cgroup line comes before the cgroup2 one, so taking the first control group mount would
  // give the wrong folder.
  const std::string kMounts =
      "24 29 0:21 / /proc rw,nosuid - proc proc rw\n"
      "30 24 0:26 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"
      "31 24 0:27 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n";
  // Here the mount shows only /kube/pod7 and below, so that part is cut from the group's path:
  // /kube/pod7/app becomes /sys/fs/cgroup/app. The match must end at a whole name, or /kube/pod70
  // would pass as lying inside /kube/pod7.
  const std::string kContainer = "40 39 0:27 /kube/pod7 /sys/fs/cgroup ro - cgroup2 cgroup rw\n";
  struct Case {
    std::string cgroups;
    std::string mounts;
    std::string group;  // empty: none
  };
  const Case kCases[] = {
      {"0::/user.slice/run.scope\n", kMounts, "/sys/fs/cgroup/user.slice/run.scope"},
      {"4:cpu:/a\n0::/\n", kMounts, "/sys/fs/cgroup"},
      {"0::/kube/pod7/app\n", kContainer, "/sys/fs/cgroup/app"},
      {"0::/kube/pod7\n", kContainer, "/sys/fs/cgroup"},
      {"0::/kube/pod70\n", kContainer, ""},
      {"4:cpu:/a\n", kMounts, ""},
      {"0::/a\n", "24 29 0:21 / /proc rw - proc proc rw\n", ""},
  };
  for (const Case& c : kCases) {
    const GroupFolders folders = GroupFoldersOf(c.cgroups, c.mounts);
    EXPECT_EQ(c.group, folders.group) << c.cgroups;
    EXPECT_EQ(c.group.empty() ? "" : "/sys/fs/cgroup", folders.top) << c.cgroups;
  }
}

// The least quota on the way up from the group to the top counts.
TEST(UsableCpus, TheLeastQuotaAboveTheGroupCounts) {
  ScopedTempDir temp;
  const fs::path top = temp.path() / "cgroup";
  fs::create_directories(top / "a" / "b" / "c");
  WriteFile(top / "a" / "cpu.max", "300000 100000\n");
  WriteFile(top / "a" / "b" / "cpu.max", "max 100000\n");
  WriteFile(top / "a" / "b" / "c" / "cpu.max", "350000 100000\n");
  struct Case {
    fs::path group;
    unsigned cpus;
  };
  // The group c alone would give 4 (3.5 rounded up), but the 3 of a, two levels up, is less. The
  // top has no cpu.max and gives 0.
  const Case kCases[] = {
      {top / "a" / "b" / "c", 3}, {top / "a" / "b", 3}, {top / "a", 3}, {top, 0}};
  for (const Case& c : kCases) {
    EXPECT_EQ(c.cpus, GroupQuota({c.group.string(), top.string()})) << c.group;
  }
  // Now the group's own quota is the least: 1.5 CPUs, rounded up to 2, against the 3 of a.
  WriteFile(top / "a" / "b" / "c" / "cpu.max", "150000 100000\n");
  EXPECT_EQ(2u, GroupQuota({(top / "a" / "b" / "c").string(), top.string()}));
  // Above the top nothing is read.
  WriteFile(temp.path() / "cpu.max", "100000 100000\n");
  EXPECT_EQ(3u, GroupQuota({(top / "a").string(), top.string()}));
}

// The CPUs of the affinity mask, as taskset sets it, bound the listing
// threads, and one CPU means none beside the calling thread. The mask is
// this thread's, given back at the end.
TEST(UsableCpus, TheAffinityMaskBoundsTheListingThreads) {
  cpu_set_t before;
  ASSERT_EQ(0, ::sched_getaffinity(0, sizeof before, &before));
  std::vector<int> allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &before)) {
      allowed.push_back(cpu);
    }
  }
  // Whatever a control group's quota allows besides.
  const unsigned unbound = UsableCpus();
  ASSERT_LE(unbound, allowed.size());
  unsigned fewerThreads = 0;
  for (unsigned count : {1u, 2u, 3u, 9u}) {
    if (count > allowed.size()) {
      continue;
    }
    cpu_set_t some;
    CPU_ZERO(&some);
    for (unsigned i = 0; i < count; ++i) {
      CPU_SET(allowed[i], &some);
    }
    ASSERT_EQ(0, ::sched_setaffinity(0, sizeof some, &some));
    const unsigned cpus = UsableCpus();
    const unsigned threads = ListingThreads();
    ASSERT_EQ(0, ::sched_setaffinity(0, sizeof before, &before));
    EXPECT_EQ(std::min(count, unbound), cpus) << count;
    // One CPU: the calling thread lists alone. More: helpers, never more
    // than the CPUs, and never fewer than with fewer CPUs.
    if (cpus == 1) {
      EXPECT_EQ(0u, threads);
    } else {
      EXPECT_GE(threads, 1u) << count;
      EXPECT_LE(threads, cpus) << count;
      EXPECT_GE(threads, fewerThreads) << count;
    }
    fewerThreads = threads;
  }
}

}  // namespace
}  // namespace talvern
