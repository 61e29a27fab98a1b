// The calling thread held to fewer CPUs for a test's scope, as taskset or a
// container's cpuset holds a process; the former set is restored however
// the test ends.
#pragma once

#include <sched.h>

namespace tavex::test {

class CpuAffinity {
 public:
  // Keeps the first count CPUs of those allowed now; Held() tells whether
  // there were that many and the change took.
  explicit CpuAffinity(int count) {
    CPU_ZERO(&saved_);
    if (sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
    cpu_set_t fewer;
    CPU_ZERO(&fewer);
    int kept = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && kept < count; ++cpu) {
      if (!CPU_ISSET(cpu, &saved_)) continue;
      CPU_SET(cpu, &fewer);
      ++kept;
    }
    held_ = kept == count && sched_setaffinity(0, sizeof fewer, &fewer) == 0;
  }
  ~CpuAffinity() {
    if (held_) sched_setaffinity(0, sizeof saved_, &saved_);
  }
  CpuAffinity(const CpuAffinity&) = delete;
  CpuAffinity& operator=(const CpuAffinity&) = delete;

  bool Held() const { return held_; }

 private:
  cpu_set_t saved_;
  bool held_ = false;
};

}  // namespace tavex::test
