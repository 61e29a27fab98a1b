// The CPUs a process may use, which size the engine's worker pools: its
// affinity, and the CPU quotas of its control groups.
#include "engine/core/base/usable_cpus.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/cpu_affinity.h"
#include "support/engine_fixture.h"

namespace tavex {
namespace {

// Folders below root, made as the text of each quota file asks.
void Plant(const std::string& root, const std::string& file, const std::string& text) {
  // Makes each parent folder of the file in turn, for example "a" and then "a/b" for
  // "a/b/cpu.max"; mkdir's result is ignored, so a folder already made by an earlier file does no
  // harm.
  for (size_t start = 1, slash; (slash = file.find('/', start)) != std::string::npos;
       start = slash + 1) {
    mkdir((root + "/" + file.substr(0, slash)).c_str(), 0755);
  }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // test reads it.
  std::ofstream(root + "/" + file) << text;
}

// A quota q over a period p counts as q/p CPUs rounded up (150000/100000 gives 2, 50000/100000
// gives 1), the smallest quota along the group's path wins, and 0 means no limit was found. In the
// docker case no folder matches /docker/f00d, yet the root's 400000/100000 still gives 4. In the
// v1 case the cpu line's /x gives 250000/100000, which is 3, and with both hierarchies present the
// smaller value, 1, wins.
TEST(UsableCpusTest, CgroupQuotasRoundUpAndTheSmallestOnThePathCounts) {
  const struct {
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;
    const char* membership;
    uint32_t cpus;
  } cases[] = {
      {"no quota files", {}, "0::/a\n", 0},
      {"v2 without a limit", {{"cpu.max", "max 100000\n"}}, "0::/\n", 0},
      {"v2 at the top", {{"cpu.max", "200000 100000\n"}}, "0::/\n", 2},
      {"v2 rounds up", {{"cpu.max", "150000 100000\n"}}, "0::/\n", 2},
      {"v2 below one CPU", {{"cpu.max", "50000 100000\n"}}, "0::/\n", 1},
      {"v2 the group's own",
       {{"cpu.max", "max 100000"},
        {"a/cpu.max", "800000 100000"},
        {"a/b/cpu.max", "300000 100000"}},
       "0::/a/b\n",
       3},
      {"v2 an ancestor's smaller",
       {{"a/cpu.max", "200000 100000"}, {"a/b/cpu.max", "max 100000"}},
       "0::/a/b\n",
       2},
      {"v2 the host's name for the container's group",
       {{"cpu.max", "400000 100000"}},
       "0::/docker/f00d\n",
       4},
      {"v1 cpu controller",
       {{"cpu/cpu.cfs_quota_us", "-1\n"},
        {"cpu/cpu.cfs_period_us", "100000\n"},
        {"cpu/x/cpu.cfs_quota_us", "250000\n"},
        {"cpu/x/cpu.cfs_period_us", "100000\n"}},
       "5:memory:/x\n4:cpu,cpuacct:/x\n0::/\n",
       3},
      {"v1 without a limit",
       {{"cpu/cpu.cfs_quota_us", "-1\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}},
       "2:cpuacct:/\n1:cpu:/\n",
       0},
      {"v1 other controllers only",
       {{"cpu/cpu.cfs_quota_us", "100000\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}},
       "2:cpuacct:/\n1:cpuset:/\n",
       0},
      {"both hierarchies, the smaller",
       {{"cpu.max", "300000 100000"},
        {"cpu/cpu.cfs_quota_us", "100000"},
        {"cpu/cpu.cfs_period_us", "100000"}},
       "1:cpu:/\n0::/",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh scratch folder for each case keeps one case's files out of the next.
    test::ScratchDir scratch;
    for (const auto& [file, text] : c.files) Plant(scratch.path(), file, text);
    EXPECT_EQ(CgroupCpuQuota(scratch.path().c_str(), c.membership), c.cpus);
  }
}

// A thread held to two CPUs, as taskset holds a process, counts two
// whatever the machine has.
TEST(UsableCpusTest, TheAffinityBoundsTheCount) {
  // Taken before any binding, both as the bound to compare against and as the count to return to
  // afterwards.
  const uint32_t unbound = UsableCpuCount();
  EXPECT_GE(unbound, 1u);
  for (const int cpus : {1, 2}) {
    SCOPED_TRACE(cpus);
    const test::CpuAffinity affinity(cpus);
    // GTEST_SKIP ends the whole test, so the check after the loop is skipped too.
    if (!affinity.Held()) GTEST_SKIP() << "fewer CPUs than " << cpus;
    // The minimum allows for a quota that is already below the number of bound CPUs.
    EXPECT_EQ(UsableCpuCount(), std::min<uint32_t>(unbound, static_cast<uint32_t>(cpus)));
  }
  // Once each CpuAffinity has been destroyed, the count is back to the unbound one.
  EXPECT_EQ(UsableCpuCount(), unbound);
}

}  // namespace
}  // namespace tavex
