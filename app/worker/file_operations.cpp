/*
 * Each FileOperations call maps to the matching POSIX or Linux call and answers 0 or its errno
 * value. RenameNew falls back to a look before renaming where RENAME_NOREPLACE is refused, and
 * SystemFileOperations hands out one shared instance.
 */
#include "app/worker/file_operations.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace vantrel {
namespace {

// Only for calls that return 0 on success and -1 with errno set; errno is read at once, before
// another call can overwrite it.
int Answer(int result) { return result == 0 ? 0 : errno; }

}  // namespace

int FileOperations::CreateNew(const char* path, int& descriptor) {
  // O_EXCL makes any existing name, a dangling link included, fail with EEXIST; the 0600 mode is
  // still narrowed by the umask.
  descriptor = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  return descriptor >= 0 ? 0 : errno;
}

int FileOperations::OpenForReading(const char* path, int& descriptor) {
  descriptor = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  return descriptor >= 0 ? 0 : errno;
}

// Called once: retrying after EINTR could close a descriptor another thread
// has been given meanwhile.
int FileOperations::Close(int descriptor) { return Answer(close(descriptor)); }
void FileOperations::StartWriteBack(int descriptor) {
  // The result is dropped: a failure only leaves the whole write-back to Sync.
  sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
}
int FileOperations::Sync(int descriptor) { return Answer(fsync(descriptor)); }
int FileOperations::Link(const char* from, const char* to) { return Answer(link(from, to)); }
int FileOperations::Rename(const char* from, const char* to) {
  return Answer(std::rename(from, to));
}

int FileOperations::RenameNew(const char* from, const char* to) {
  const int error = Answer(renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE));
  // Success, EEXIST and every other failure are answered as they are; only a file system or kernel
  // without RENAME_NOREPLACE reaches the fallback.
  if (error != EINVAL && error != ENOSYS) return error;
  // A file system that cannot refuse by itself: look first. Only a name
  // taken in the moment between the look and the rename is lost to this.
  struct stat info {};
  if (lstat(to, &info) == 0) return EEXIST;
  return Answer(std::rename(from, to));
}

int FileOperations::Exchange(const char* first, const char* second) {
  return Answer(renameat2(AT_FDCWD, first, AT_FDCWD, second, RENAME_EXCHANGE));
}

int FileOperations::Unlink(const char* path) { return Answer(unlink(path)); }
int FileOperations::Stat(const char* path, struct stat* info) { return Answer(stat(path, info)); }
int FileOperations::LinkStat(const char* path, struct stat* info) {
  return Answer(lstat(path, info));
}
int FileOperations::StatDescriptor(int descriptor, struct stat* info) {
  return Answer(fstat(descriptor, info));
}
int FileOperations::ChangeMode(int descriptor, mode_t mode) {
  return Answer(fchmod(descriptor, mode));
}
int FileOperations::ChangeGroup(int descriptor, gid_t group) {
  // Passing (uid_t)-1 as the owner leaves the owner as it is, so only the group changes.
  return Answer(fchown(descriptor, static_cast<uid_t>(-1), group));
}

FileOperations& SystemFileOperations() {
  static FileOperations operations;
  return operations;
}

}  // namespace vantrel
