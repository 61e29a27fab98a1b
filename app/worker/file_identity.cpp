/*
 * Keeps a file's device, inode, size, modification time and change time as seen once, and compares
 * a later stat against them so the worker can tell whether a name still holds the file it read.
 */
#include "app/worker/file_identity.h"

namespace vantrel {
namespace {

bool Equal(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

FileIdentity::FileIdentity(const struct stat& info)
    : device_(info.st_dev),
      inode_(info.st_ino),
      size_(info.st_size),
      modified_(info.st_mtim),
      changed_(info.st_ctim) {}

bool FileIdentity::SameContent(const struct stat& info) const {
  // Change time is left out here, so the run's own link or rename still matches; Unchanged adds
  // it.
  return S_ISREG(info.st_mode) && info.st_dev == device_ && info.st_ino == inode_ &&
         info.st_size == size_ && Equal(info.st_mtim, modified_);
}

bool FileIdentity::Unchanged(const struct stat& info) const {
  return SameContent(info) && Equal(info.st_ctim, changed_);
}

std::string ChangedDuringTheRun(const std::string& name) {
  return name + " was changed by another program during the run; it is left as it is";
}

}  // namespace vantrel
