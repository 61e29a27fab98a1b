// Writing a file in place of another so that a failure never damages what
// was there: the bytes go to a new file beside the target, which is renamed
// over the target only once it is complete.
#pragma once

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
  // path leads to) and returns the stream to write it through. Raises 4
  // "Cannot Create File" when it cannot be created.
  EngineStream* Open(const char* path);
  // Writes out and closes the stream, then renames the new file over the
  // target. Raises 10 when the bytes cannot be written, 4 when the rename
  // fails; the target is then as it was.
  void Commit();

 private:
  EngineContext* context_;
  char* target_ = nullptr;     // engine allocation
  char* temporary_ = nullptr;  // engine allocation; the new file while it exists
  EngineStream* stream_ = nullptr;
};

}  // namespace tavex
