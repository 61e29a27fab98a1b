#include "engine/core/base/usable_cpus.h"

#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace tavex {
namespace {

constexpr char kCgroupRoot[] = "/sys/fs/cgroup";
constexpr char kMembership[] = "/proc/self/cgroup";

// Reads a small text file whole (the rest of a longer one is cut off);
// false when it cannot be read.
bool ReadSmallFile(const char* path, char* text, size_t capacity) {
  const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  ssize_t got = 0;
  do {
    got = ::read(descriptor, text, capacity - 1);
  } while (got < 0 && errno == EINTR);
  ::close(descriptor);
  if (got < 0) return false;
  text[got] = '\0';
  return true;
}

// Whole CPUs that quota microseconds of CPU time in every period allow,
// rounded up: a quota of 1.5 CPUs still keeps two threads busy part of the
// time. 0 for no quota.
uint32_t CpusOfQuota(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return 0;
  const long long cpus = (quota + period - 1) / period;
  return cpus > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(cpus);
}

// Reads folder/name; false when the path is too long or the file cannot
// be read.
bool ReadControlFile(const char* folder, const char* name, char* text, size_t capacity) {
  char path[PATH_MAX];
  const int length = std::snprintf(path, sizeof path, "%s/%s", folder, name);
  if (length < 0 || static_cast<size_t>(length) >= sizeof path) return false;
  return ReadSmallFile(path, text, capacity);
}

// The quota set on one control group's folder; 0 for none.
uint32_t FolderQuota(const char* folder, bool version2) {
  char text[64];
  if (version2) {
    if (!ReadControlFile(folder, "cpu.max", text, sizeof text)) return 0;
    long long quota = 0, period = 0;
    // "max <period>" reads no quota and means none.
    if (std::sscanf(text, "%lld %lld", &quota, &period) != 2) return 0;
    return CpusOfQuota(quota, period);
  }
  if (!ReadControlFile(folder, "cpu.cfs_quota_us", text, sizeof text)) return 0;
  const long long quota = std::strtoll(text, nullptr, 10);
  if (!ReadControlFile(folder, "cpu.cfs_period_us", text, sizeof text)) return 0;
  return CpusOfQuota(quota, std::strtoll(text, nullptr, 10));
}

uint32_t Smaller(uint32_t a, uint32_t b) {
  if (a == 0) return b;
  return b == 0 || a < b ? a : b;
}

// The smallest quota from the group's folder up to the hierarchy's mount.
// Folders that do not exist are passed over: inside a container the group
// is often named as the host sees it, while the container's own group is
// mounted at the top.
uint32_t HierarchyQuota(const char* mount, const char* group, size_t groupLength,
                        bool version2) {
  while (groupLength > 0 && group[groupLength - 1] == '/') --groupLength;
  char folder[PATH_MAX];
  const int length =
      std::snprintf(folder, sizeof folder, "%s%.*s", mount, static_cast<int>(groupLength), group);
  if (length < 0 || static_cast<size_t>(length) >= sizeof folder) return 0;
  const size_t mountLength = std::strlen(mount);
  uint32_t smallest = 0;
  for (;;) {
    smallest = Smaller(smallest, FolderQuota(folder, version2));
    char* slash = std::strrchr(folder, '/');
    if (!slash || static_cast<size_t>(slash - folder) < mountLength) break;
    *slash = '\0';
  }
  return smallest;
}

// Whether a comma-separated controller list names "cpu" itself.
bool ListsCpuController(const char* controllers, size_t length) {
  const char* end = controllers + length;
  for (const char* start = controllers; start < end;) {
    const char* comma = static_cast<const char*>(std::memchr(start, ',', end - start));
    const char* stop = comma ? comma : end;
    if (stop - start == 3 && std::memcmp(start, "cpu", 3) == 0) return true;
    start = stop + 1;
  }
  return false;
}

uint32_t AffinityCpuCount() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  // A machine with more CPUs than the set holds answers EINVAL.
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
  return static_cast<uint32_t>(CPU_COUNT(&allowed));
}

}  // namespace

uint32_t CgroupCpuQuota(const char* root, const char* membership) {
  uint32_t smallest = 0;
  // Lines of "<id>:<controllers>:<group>"; v2's has id 0 and no controllers.
  for (const char* line = membership; *line;) {
    const char* end = std::strchr(line, '\n');
    if (!end) end = line + std::strlen(line);
    const char* first = static_cast<const char*>(std::memchr(line, ':', end - line));
    const char* second =
        first ? static_cast<const char*>(std::memchr(first + 1, ':', end - first - 1)) : nullptr;
    if (second) {
      const char* group = second + 1;
      const size_t groupLength = static_cast<size_t>(end - group);
      if (second == first + 1) {
        smallest = Smaller(smallest, HierarchyQuota(root, group, groupLength, true));
      } else if (ListsCpuController(first + 1, static_cast<size_t>(second - first - 1))) {
        char mount[PATH_MAX];
        const int length = std::snprintf(mount, sizeof mount, "%s/cpu", root);
        if (length > 0 && static_cast<size_t>(length) < sizeof mount) {
          smallest = Smaller(smallest, HierarchyQuota(mount, group, groupLength, false));
        }
      }
    }
    line = *end ? end + 1 : end;
  }
  return smallest;
}

uint32_t UsableCpuCount() {
  uint32_t count = AffinityCpuCount();
  if (count == 0) count = std::thread::hardware_concurrency();
  char membership[4096];
  if (ReadSmallFile(kMembership, membership, sizeof membership)) {
    count = Smaller(count, CgroupCpuQuota(kCgroupRoot, membership));
  }
  return count > 0 ? count : 1;
}

}  // namespace tavex
