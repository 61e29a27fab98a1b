/*
 * Keeps each stamped file's name under its device and inode. Find looks at every entry with that
 * key and answers the first name whose stored FileIdentity gives SameContent for info.
 */
#include "app/worker/stamped_files.h"

namespace vantrel {

void StampedFiles::Add(const std::string& name, const struct stat& info) {
  files_.emplace(std::pair{info.st_dev, info.st_ino}, Stamped{FileIdentity(info), name});
}

const std::string* StampedFiles::Find(const struct stat& info) const {
  const auto [first, last] = files_.equal_range(std::pair{info.st_dev, info.st_ino});
  for (auto it = first; it != last; ++it) {
    if (it->second.identity.SameContent(info)) return &it->second.name;
  }
  return nullptr;
}

}  // namespace vantrel
