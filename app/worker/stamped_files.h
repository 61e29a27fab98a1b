// The files a run has stamped, so that a file met again under another name
// (a link to it, a second hard link, a link to a file outside the walked
// folder met twice) is not stamped a second time.
#pragma once

#include <sys/stat.h>

#include <map>
#include <string>
#include <utility>

#include "app/worker/file_identity.h"

namespace vantrel {

class StampedFiles {
 public:
  // The run stamped a file that it met as name; info describes the file as
  // it was read, or the stamped file that replaced it. Both are needed: a
  // link met later finds the stamped file under the name, a second hard
  // link still holds the file that was read.
  void Add(const std::string& name, const struct stat& info);
  // The name under which the run stamped the file info describes, or null.
  const std::string* Find(const struct stat& info) const;

 private:
  struct Stamped {
    FileIdentity identity;
    std::string name;
  };
  // By device and inode; the identity tells a file that reuses the inode of
  // one since removed.
  std::multimap<std::pair<dev_t, ino_t>, Stamped> files_;
};

}  // namespace vantrel
