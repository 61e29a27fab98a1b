// How many threads of this process can run at the same time: what sizes the
// engine's worker pools. A process confined to a few CPUs (taskset, a
// container's cpuset or CPU quota) gains nothing from a thread per core of
// the machine, only waits and memory.
#pragma once

#include <cstdint>

namespace tavex {

// The CPUs the calling thread may run on, fewer when the process's control
// group grants less CPU time than that; the machine's core count when the
// system tells neither. At least 1.
uint32_t UsableCpuCount();

// The whole CPUs, rounded up, that the CPU quotas of a process's control
// groups grant: the smallest quota from its own group up to the root of each
// hierarchy, cgroup v2's cpu.max ("max 100000" or "150000 100000") and v1's
// cpu.cfs_quota_us with cpu.cfs_period_us (under root/cpu). root is where
// the hierarchies are mounted, membership the text of /proc/self/cgroup.
// 0 when no quota applies.
uint32_t CgroupCpuQuota(const char* root, const char* membership);

}  // namespace tavex
