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

// Errors that say the file system cannot swap two names in one step.
bool ExchangeUnsupported(int error) { return error == EINVAL || error == ENOSYS; }

void CopyPermissions(FileOperations& operations, const struct stat& source,
                     const StampedCopy& copy) {
  // The group may be one the user does not belong to: kept where allowed.
  operations.ChangeGroup(copy.Descriptor(), source.st_gid);
  if (const int error = operations.ChangeMode(copy.Descriptor(), source.st_mode & 07777)) {
    RaiseIoError("Cannot set the permissions of " + copy.Path(), error);
  }
}

// A second name for the source, the first free backup name; answers it, or
// an empty name when the file system keeps no second names.
std::string LinkBackup(FileOperations& operations, const std::string& name) {
  for (int number = 0;; ++number) {
    const std::string backup = BackupName(name, number);
    if (Exists(operations, backup)) continue;
    const int error = operations.Link(name.c_str(), backup.c_str());
    if (error == 0) return backup;
    if (error == EEXIST) continue;  // taken since the look
    if (HardLinksUnsupported(error)) return std::string();
    RaiseIoError("Cannot create backup " + backup, error);
  }
}

// Renames from to the first free backup name of name, set in backup;
// answers 0 or the failure. An existing backup is never overwritten.
int MoveToBackup(FileOperations& operations, const std::string& name, const std::string& from,
                 std::string& backup) {
  for (int number = 0;; ++number) {
    backup = BackupName(name, number);
    if (Exists(operations, backup)) continue;
    const int error = operations.RenameNew(from.c_str(), backup.c_str());
    if (error != EEXIST) return error;  // EEXIST: taken since the look
  }
}

// One commit, from the moment the copy is on the disk.
class Replacement {
 public:
  Replacement(FileOperations& operations, const std::string& name, StampedCopy& copy,
              bool backup, const FileIdentity& read)
      : operations_(operations), name_(name), copy_(copy), backup_(backup), read_(read) {}

  void Run() {
    if (backup_) backupName_ = LinkBackup(operations_, name_);
    linked_ = !backupName_.empty();
    // A link moves the change time: from now on the name must hold the
    // file that was read as the backup left it.
    FileIdentity expected = read_;
    if (linked_) expected.Follow(StatBackup());
    // Whatever holds the copy's name now is not put in the source's place.
    if (!copy_.IsIntact()) {
      Fail("Cannot rename " + copy_.Path() + " to " + name_ +
           ": the copy was replaced by another file");
    }
    struct stat now {};
    if (const int error = operations_.LinkStat(name_.c_str(), &now); error && error != ENOENT) {
      Fail("Cannot read " + name_ + ": " + std::strerror(error));
    } else if (error || !expected.Unchanged(now)) {
      Fail(ChangedDuringTheRun(name_));
    }
    // From the look above to the exchange another program may still put a
    // file at the name; the exchange takes it out whole, where it is
    // checked.
    const int error = operations_.Exchange(copy_.Path().c_str(), name_.c_str());
    if (error == 0) {
      TakeOutTheSource();
    } else if (ExchangeUnsupported(error)) {
      RenameOver();
    } else if (error == ENOENT && copy_.IsIntact()) {
      Fail(ChangedDuringTheRun(name_));  // removed since the look
    } else {
      Fail("Cannot rename " + copy_.Path() + " to " + name_ + ": " + std::strerror(error));
    }
    copy_.MarkCommitted();
  }

 private:
  // The exchange has put the copy at the name and what the name held at
  // the copy's name: only the file that was read is removed or kept as
  // the backup; anything else goes back.
  void TakeOutTheSource() {
    const std::string& out = copy_.Path();
    struct stat taken {};
    if (const int error = operations_.LinkStat(out.c_str(), &taken)) {
      PutBack("Cannot read " + out + ": " + std::strerror(error));
    }
    if (!read_.SameContent(taken)) PutBack(ChangedDuringTheRun(name_));
    if (backup_ && !linked_) {
      if (const int error = MoveToBackup(operations_, name_, out, backupName_)) {
        PutBack("Cannot create backup " + backupName_ + ": " + std::strerror(error));
      }
    } else if (const int error = operations_.Unlink(out.c_str())) {
      PutBack("Cannot remove " + out + ": " + std::strerror(error));
    }
  }

  // Where names cannot be swapped: the copy is renamed over the name, and
  // a file put there after the last look is lost to it. Without hard
  // links the source first moves to its backup name, which leaves the name
  // free; a file another program puts there meanwhile is never overwritten.
  void RenameOver() {
    int error = 0;
    if (backup_ && !linked_) {
      if (const int moveError = MoveToBackup(operations_, name_, name_, backupName_)) {
        RaiseIoError("Cannot rename " + name_ + " to " + backupName_, moveError);
      }
      moved_ = true;
      StatBackup();
      error = operations_.RenameNew(copy_.Path().c_str(), name_.c_str());
      if (error == EEXIST) Fail(ChangedDuringTheRun(name_));
    } else {
      error = operations_.Rename(copy_.Path().c_str(), name_.c_str());
    }
    if (error) Fail("Cannot rename " + copy_.Path() + " to " + name_ + ": " + std::strerror(error));
  }

  // The backup as it is now, which must be the file that was read.
  struct stat StatBackup() {
    struct stat kept {};
    if (const int error = operations_.LinkStat(backupName_.c_str(), &kept)) {
      Fail("Cannot read " + backupName_ + ": " + std::strerror(error));
    }
    if (!read_.SameContent(kept)) Fail(ChangedDuringTheRun(name_));
    return kept;
  }

  // Swaps the names back, so the name holds what it held before the
  // exchange, then fails.
  [[noreturn]] void PutBack(const std::string& message) {
    if (const int error = operations_.Exchange(copy_.Path().c_str(), name_.c_str())) {
      throw EInOutError(message + "; " + name_ + " holds the stamped copy, and what it held " +
                        "is kept as " + copy_.Path() + " (" + std::strerror(error) + ")");
    }
    Fail(message);
  }

  // Undoes the backup, so the name holds what it held before the commit
  // and no backup is left of a file that was not replaced.
  [[noreturn]] void Fail(std::string message) {
    if (moved_) {
      if (operations_.RenameNew(backupName_.c_str(), name_.c_str()) != 0) {
        message += "; the source is kept as " + backupName_;
      }
    } else if (linked_) {
      operations_.Unlink(backupName_.c_str());
    }
    throw EInOutError(message);
  }

  FileOperations& operations_;
  const std::string& name_;
  StampedCopy& copy_;
  const bool backup_;
  const FileIdentity& read_;
  std::string backupName_;
  bool linked_ = false;  // the backup is a second name of the source
  bool moved_ = false;   // the source was renamed to the backup name
};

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
  Replacement(operations, name, copy, backup, read).Run();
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
