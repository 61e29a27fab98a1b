// The file-system calls that replace a source by its stamped copy, behind
// one interface so tests can make any of them fail. Each answers 0 or the
// errno value of the failure.
#pragma once

#include <sys/stat.h>

namespace vantrel {

class FileOperations {
 public:
  virtual ~FileOperations() = default;
  virtual int Link(const char* from, const char* to);
  virtual int Rename(const char* from, const char* to);
  virtual int Unlink(const char* path);
  virtual int Stat(const char* path, struct stat* info);
  virtual int ChangeMode(const char* path, mode_t mode);
  virtual int ChangeGroup(const char* path, gid_t group);
};

// The system's own calls.
FileOperations& SystemFileOperations();

}  // namespace vantrel
