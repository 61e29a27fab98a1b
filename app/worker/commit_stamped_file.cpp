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

std::string ChangedDuringTheRun(const std::string& name) {
  return name + " was changed by another program during the run; it is left as it is";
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
                       const FileIdentity& read, FileOperations& operations) {
  // The name itself: a link put there since is not the file that was read.
  struct stat source {};
  if (const int error = operations.LinkStat(name.c_str(), &source)) {
    if (error == ENOENT) throw EInOutError(ChangedDuringTheRun(name));
    RaiseIoError("Cannot read " + name, error);
  }
  if (!read.Unchanged(source)) throw EInOutError(ChangedDuringTheRun(name));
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
  // Undoes the backup, so the name holds what it held before the commit
  // and no backup is left of a file that was not replaced.
  const auto fail = [&](std::string message) {
    if (moved && operations.RenameNew(backupName.c_str(), name.c_str()) != 0) {
      message += "; the source is kept as " + backupName;
    } else if (backup && !moved) {
      operations.Unlink(backupName.c_str());
    }
    throw EInOutError(message);
  };
  // The name may have been taken over since the look above: the backup
  // must be a name of the file that was read, and from now on the name
  // must hold it as the backup left it (a link or rename moves the change
  // time).
  FileIdentity expected = read;
  if (backup) {
    struct stat kept {};
    if (const int error = operations.LinkStat(backupName.c_str(), &kept)) {
      fail("Cannot read " + backupName + ": " + std::strerror(error));
    }
    if (!read.SameContent(kept)) fail(ChangedDuringTheRun(name));
    expected.Follow(kept);
  }
  // Whatever holds the copy's name now is not renamed over the source.
  if (!copy.IsIntact()) {
    fail("Cannot rename " + copy.Path() + " to " + name + ": the copy was replaced by another file");
  }
  int error = 0;
  if (moved) {
    // The name is free; a file another program puts there meanwhile is
    // never overwritten.
    error = operations.RenameNew(copy.Path().c_str(), name.c_str());
    if (error == EEXIST) fail(ChangedDuringTheRun(name));
  } else {
    // The last look at the name, with nothing but the rename after it.
    struct stat now {};
    const int lookError = operations.LinkStat(name.c_str(), &now);
    if (lookError && lookError != ENOENT) {
      fail("Cannot read " + name + ": " + std::strerror(lookError));
    }
    if (lookError || !expected.Unchanged(now)) fail(ChangedDuringTheRun(name));
    error = operations.Rename(copy.Path().c_str(), name.c_str());
  }
  if (error) fail("Cannot rename " + copy.Path() + " to " + name + ": " + std::strerror(error));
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
