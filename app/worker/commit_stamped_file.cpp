#include "app/worker/commit_stamped_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  // The name itself: a dangling link still takes it.
  struct stat info {};
  return operations.LinkStat(path.c_str(), &info) == 0;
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
                     const StampedCopy& copy) {
  // The group may be one the user does not belong to: kept where allowed.
  operations.ChangeGroup(copy.Descriptor(), source.st_gid);
  if (const int error = operations.ChangeMode(copy.Descriptor(), source.st_mode & 07777)) {
    RaiseIoError("Cannot set the permissions of " + copy.Path(), error);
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
    const int renameError = operations.RenameNew(name.c_str(), backup.c_str());
    if (renameError == EEXIST) continue;
    if (renameError) RaiseIoError("Cannot rename " + name + " to " + backup, renameError);
    moved = true;
    return backup;
  }
}

}  // namespace

void CommitStampedFile(const std::string& name, StampedCopy& copy, bool backup,
                       FileOperations& operations) {
  struct stat source {};
  if (const int error = operations.Stat(name.c_str(), &source)) {
    RaiseIoError("Cannot read " + name, error);
  }
  if (!backup && (source.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    RaiseIoError("Cannot replace " + name, EACCES);
  }
  CopyPermissions(operations, source, copy);
  // A copy that only the system's cache holds could come back empty after
  // a crash, with the source already gone.
  if (const int error = operations.Sync(copy.Descriptor())) {
    RaiseIoError("Cannot write " + copy.Path(), error);
  }
  bool moved = false;
  const std::string backupName = backup ? MakeBackup(operations, name, moved) : std::string();
  // The name may have been taken over since the copy was made; whatever
  // holds it now is not renamed over the source.
  std::string reason;
  if (!copy.IsIntact()) {
    reason = "the copy was replaced by another file";
  } else if (const int error = operations.Rename(copy.Path().c_str(), name.c_str())) {
    reason = std::strerror(error);
  }
  if (!reason.empty()) {
    std::string message = "Cannot rename " + copy.Path() + " to " + name + ": " + reason;
    // Undo the backup so the source stays under its own name, once.
    if (moved && operations.RenameNew(backupName.c_str(), name.c_str()) != 0) {
      message += "; the source is kept as " + backupName;
    } else if (backup && !moved) {
      operations.Unlink(backupName.c_str());
    }
    throw EInOutError(message);
  }
  copy.MarkCommitted();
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
