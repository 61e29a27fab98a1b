#include "app/worker/commit_stamped_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/common/exception.h"

namespace vantrel {
namespace {

[[noreturn]] void RaiseIoError(const std::string& what, int error) {
  throw EInOutError(what + ": " + std::strerror(error));
}

bool Exists(FileOperations& operations, const std::string& path) {
  struct stat info {};
  return operations.Stat(path.c_str(), &info) == 0;
}

std::string BackupName(const std::string& name, int number) {
  return number == 0 ? name + ".old" : name + ".old[" + std::to_string(number) + "]";
}

// Errors that say the file system keeps no second names, as opposed to
// real failures.
bool HardLinksUnsupported(int error) {
  return error == EPERM || error == EXDEV || error == ENOTSUP || error == EOPNOTSUPP ||
         error == EMLINK || error == ENOSYS;
}

void CopyPermissions(FileOperations& operations, const struct stat& source,
                     const std::string& copy) {
  // The group may be one the user does not belong to: kept where allowed.
  operations.ChangeGroup(copy.c_str(), source.st_gid);
  if (const int error = operations.ChangeMode(copy.c_str(), source.st_mode & 07777)) {
    RaiseIoError("Cannot set the permissions of " + copy, error);
  }
}

// The source under a new backup name; answers the name, and whether the
// source was moved there (no hard links) rather than linked.
std::string MakeBackup(FileOperations& operations, const std::string& name, bool& moved) {
  for (int number = 0;; ++number) {
    const std::string backup = BackupName(name, number);
    if (Exists(operations, backup)) continue;
    const int error = operations.Link(name.c_str(), backup.c_str());
    if (error == 0) return backup;
    if (error == EEXIST) continue;  // taken since the look
    if (!HardLinksUnsupported(error)) RaiseIoError("Cannot create backup " + backup, error);
    if (const int renameError = operations.Rename(name.c_str(), backup.c_str())) {
      RaiseIoError("Cannot rename " + name + " to " + backup, renameError);
    }
    moved = true;
    return backup;
  }
}

}  // namespace

void CommitStampedFile(const std::string& name, bool backup, FileOperations& operations) {
  const std::string copy = name + ".tmp";
  struct stat source {};
  if (const int error = operations.Stat(name.c_str(), &source)) {
    RaiseIoError("Cannot read " + name, error);
  }
  if (!backup && (source.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    RaiseIoError("Cannot replace " + name, EACCES);
  }
  CopyPermissions(operations, source, copy);
  bool moved = false;
  const std::string backupName = backup ? MakeBackup(operations, name, moved) : std::string();
  if (const int error = operations.Rename(copy.c_str(), name.c_str())) {
    // Undo the backup so the source stays under its own name, once.
    if (moved) {
      operations.Rename(backupName.c_str(), name.c_str());
    } else if (backup) {
      operations.Unlink(backupName.c_str());
    }
    RaiseIoError("Cannot rename " + copy + " to " + name, error);
  }
}

void CreatePrivateFile(const std::string& path) {
  const int descriptor =
      open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) return;
  fchmod(descriptor, 0600);
  close(descriptor);
}

std::string ResolveLinks(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) RaiseIoError("Cannot follow " + path, errno);
  return resolved.get();
}

}  // namespace vantrel
