// The stamped copy of one source file: a new file in the source's folder
// that this run created and no one else, the only file the run ever writes
// into or renames over a source.
#pragma once

#include <sys/types.h>

#include <string>

#include "app/worker/file_operations.h"

namespace vantrel {

class StampedCopy {
 public:
  // Creates the copy as the source's name + "." + eight random letters and
  // digits + ".tmp", readable and writable by its owner only (a private
  // document is never readable by others while it is written). A name
  // that is taken is never opened, truncated or followed: another random
  // name is tried. Raises EInOutError, with the system's reason, when no
  // copy can be made; nothing in the folder is then changed.
  StampedCopy(const std::string& source, FileOperations& operations);
  // Removes the copy unless it has replaced the source; never raises.
  ~StampedCopy();
  StampedCopy(const StampedCopy&) = delete;
  StampedCopy& operator=(const StampedCopy&) = delete;

  const std::string& Path() const { return path_; }
  // Open for writing until the copy is released.
  int Descriptor() const { return descriptor_; }
  // Whether the copy's name still holds the file created here (same device
  // and inode, not a link): a file put there by someone else is neither
  // renamed nor removed.
  bool IsIntact() const;
  // The copy now carries the source's name: nothing is left to remove.
  void MarkCommitted() { committed_ = true; }

 private:
  FileOperations& operations_;
  std::string path_;
  int descriptor_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool committed_ = false;
};

}  // namespace vantrel
