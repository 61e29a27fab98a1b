#include "engine/core/base/file_replacement_detail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/base/random_name.h"
#include "engine/core/base/stream_file_detail.h"

namespace tavex {
namespace {

char* CopyText(EngineContext* context, const char* text) {
  const size_t length = std::strlen(text);
  auto* copy = static_cast<char*>(EngineAlloc(context, length + 1));
  std::memcpy(copy, text, length + 1);
  return copy;
}

// The file a save replaces: path itself, or where a symbolic link at path
// leads, so that the link stays a link.
char* ResolveTarget(EngineContext* context, const char* path) {
  struct stat status;
  if (::lstat(path, &status) == 0 && S_ISLNK(status.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path, resolved)) return CopyText(context, resolved);
  }
  return CopyText(context, path);
}

// Tries a few fresh names beside the target. O_EXCL with O_NOFOLLOW never
// opens, truncates or follows anything already there.
int CreateBeside(EngineContext* context, const char* target, char*& temporary) {
  constexpr int kAttempts = 16;
  const size_t capacity = std::strlen(target) + 16;
  temporary = static_cast<char*>(EngineAlloc(context, capacity));
  int error = 0;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    char part[9];
    RandomNamePart(part);
    std::snprintf(temporary, capacity, "%s.%s.tmp", target, part);
    const int descriptor =
        ::open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor >= 0) return descriptor;
    error = errno;
    if (error != EEXIST) break;
  }
  EngineFree(context, temporary);
  temporary = nullptr;
  RaiseSystemError(context, err::kCannotCreateFile, error);
}

// Whether path is still the file created by this save: a name that someone
// replaced meanwhile is neither renamed nor removed.
bool IsSameFile(const char* path, dev_t device, ino_t inode) {
  struct stat status;
  return ::lstat(path, &status) == 0 && S_ISREG(status.st_mode) && status.st_dev == device &&
         status.st_ino == inode;
}

}  // namespace

EngineStream* FileReplacement::Open(const char* path) {
  target_ = ResolveTarget(context_, path);
  const int descriptor = CreateBeside(context_, target_, temporary_);
  struct stat created;
  if (::fstat(descriptor, &created) != 0) {
    const int error = errno;
    ::close(descriptor);
    ::unlink(temporary_);
    RaiseSystemError(context_, err::kCannotCreateFile, error);
  }
  device_ = created.st_dev;
  inode_ = created.st_ino;
  // A file that is replaced keeps its permissions.
  struct stat status;
  if (::stat(target_, &status) == 0) ::fchmod(descriptor, status.st_mode & 07777);
  StreamFile* file = StreamFileOnDescriptor(context_, descriptor);
  stream_ = EngineTry(
      context_, [&] { return StreamOpenOnFile(context_, file); },
      [&] { EngineRecover(context_, [&] { StreamFileClose(file); }, [](ErrorCode) {}); });
  stream_->file.owns = 1;
  return stream_;
}

void FileReplacement::Commit() {
  EngineStream* stream = stream_;
  stream_ = nullptr;
  StreamClose(stream);
  if (!IsSameFile(temporary_, device_, inode_)) {
    RaiseSystemError(context_, err::kCannotCreateFile, 0);
  }
  if (::rename(temporary_, target_) != 0) RaiseSystemError(context_, err::kCannotCreateFile, errno);
  EngineFree(context_, temporary_);
  temporary_ = nullptr;
}

FileReplacement::~FileReplacement() {
  if (stream_) {
    // The save's own error is the one reported.
    EngineRecover(context_, [&] { StreamClose(stream_); }, [](ErrorCode) {});
  }
  if (temporary_ && IsSameFile(temporary_, device_, inode_)) ::unlink(temporary_);
  EngineFree(context_, temporary_);
  EngineFree(context_, target_);
}

}  // namespace tavex
