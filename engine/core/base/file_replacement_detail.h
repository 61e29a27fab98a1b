// Writing a file in place of another so that a failure never damages what
// was there: the bytes go to a new file beside the target, which is renamed
// over the target only once it is complete.
#pragma once

#include <sys/types.h>

#include "engine/core/base/stream.h"

namespace tavex {

class FileReplacement {
 public:
  explicit FileReplacement(EngineContext* context) : context_(context) {}
  // Removes the new file unless Commit succeeded; never raises.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Creates the new file beside path (beside the file a symbolic link at
  // path leads to) under a fresh name with a random part, and returns the
  // stream to write it through. Nothing already there is opened or
  // followed. Raises 4 "Cannot Create File" when it cannot be created.
  EngineStream* Open(const char* path);
  // Writes out and closes the stream, then renames the new file over the
  // target, provided the new file's name still holds the file created.
  // Raises 10 when the bytes cannot be written, 4 when the rename fails or
  // the name was taken over; the target is then as it was.
  void Commit();

 private:
  EngineContext* context_;
  char* target_ = nullptr;     // engine allocation
  char* temporary_ = nullptr;  // engine allocation; the new file while it exists
  dev_t device_ = 0;           // the new file as created, told apart from a
  ino_t inode_ = 0;            // file put at its name by someone else
  EngineStream* stream_ = nullptr;
};

}  // namespace tavex
