// Which file a run read, and in which state: what tells the file it
// stamped from a newer version that another program has since saved under
// the same name, by renaming a new file over it or by rewriting it.
#pragma once

#include <sys/stat.h>

#include <string>

namespace vantrel {

class FileIdentity {
 public:
  FileIdentity() = default;
  // The file as the system describes it through the descriptor it was
  // read through, taken before the read: a change made while it is read
  // counts as a change.
  explicit FileIdentity(const struct stat& info);

  // The same file (device and inode), a regular one, of the same size and
  // modification time. Linking or renaming it moves its change time, so a
  // name the run itself has just given it is checked by this.
  bool SameContent(const struct stat& info) const;
  // SameContent, and not touched in any other way since (change time):
  // what a name must still hold for the run to replace it.
  bool Unchanged(const struct stat& info) const;
  // The state after the run's own link or rename: the change time that
  // info shows is the one to expect from now on.
  void Follow(const struct stat& info) { changed_ = info.st_ctim; }

 private:
  dev_t device_ = 0;
  ino_t inode_ = 0;
  off_t size_ = 0;
  timespec modified_{};
  timespec changed_{};
};

// What a run says of a file it leaves alone because name no longer holds
// the file it read.
std::string ChangedDuringTheRun(const std::string& name);

}  // namespace vantrel
