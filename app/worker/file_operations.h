// The file-system calls that make a stamped copy and replace a source by
// it, behind one interface so tests can make any of them fail. Each answers
// 0 or the errno value of the failure.
#pragma once

#include <sys/stat.h>

namespace vantrel {

class FileOperations {
 public:
  virtual ~FileOperations() = default;
  // Creates path as a new file, readable and writable by its owner only,
  // and opens it for writing. A name that is taken (by a link too) answers
  // EEXIST and is neither opened nor followed.
  virtual int CreateNew(const char* path, int& descriptor);
  // Opens path for reading without waiting: a pipe put at the name is
  // opened, not waited on, and then refused as no regular file.
  virtual int OpenForReading(const char* path, int& descriptor);
  virtual int Close(int descriptor);
  // Starts writing what the system holds of the file out to the disk and
  // returns at once, so that a later Sync has less left to wait for. A
  // hint: if the system cannot take it, Sync does all the work.
  virtual void StartWriteBack(int descriptor);
  // Writes what the system still holds of the file out to the disk.
  virtual int Sync(int descriptor);
  virtual int Link(const char* from, const char* to);
  virtual int Rename(const char* from, const char* to);
  // Renames only when nothing carries the name to: an existing one answers
  // EEXIST.
  virtual int RenameNew(const char* from, const char* to);
  // Swaps the files two names carry, in one step: each name then carries
  // what the other did. A file system that cannot answers EINVAL (a system
  // without the call, ENOSYS); a missing name answers ENOENT.
  virtual int Exchange(const char* first, const char* second);
  virtual int Unlink(const char* path);
  // The file a path names, following links.
  virtual int Stat(const char* path, struct stat* info);
  // The name itself: a link is reported as a link.
  virtual int LinkStat(const char* path, struct stat* info);
  virtual int StatDescriptor(int descriptor, struct stat* info);
  virtual int ChangeMode(int descriptor, mode_t mode);
  virtual int ChangeGroup(int descriptor, gid_t group);
};

// The system's own calls.
FileOperations& SystemFileOperations();

}  // namespace vantrel
