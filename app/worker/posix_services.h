// The worker's services for a program without a window: steps run at once
// in the calling thread, no prompt, the local clock and the POSIX
// directory listing.
#pragma once

#include "app/worker/worker_services.h"

namespace vantrel {

class InlineSynchronizer : public Synchronizer {
 public:
  void Synchronize(const std::function<void()>& step) override { step(); }
};

// The local date and time in the locale's date and time formats.
class LocalClock : public Clock {
 public:
  std::string DateTimeText() override;
};

// Makes a write past the process's file-size limit fail (and the run log
// the error and remove its copy) instead of ending the program with a
// half-written copy beside the source. For the program's start.
void IgnoreFileSizeSignal();

class PosixDirectoryLister : public DirectoryLister {
 public:
  int List(const std::string& folder, std::vector<DirectoryEntry>& entries) override;
};

}  // namespace vantrel
