// Files on disk behind File streams.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/core/base/stream_file_detail.h"

namespace tavex {
namespace {

// One whole write, retried across short writes and interrupted calls;
// answers 0 or the errno value of the failure (ENOSPC on a full disk).
int WriteAll(int descriptor, const uint8_t* data, size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(descriptor, data, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    count -= static_cast<size_t>(written);
  }
  return 0;
}

// Reads at most capacity bytes; a file that shrank since it was measured
// gives what is still there. error receives the errno value of a failed
// read, 0 when none failed.
size_t ReadAll(int descriptor, uint8_t* data, size_t capacity, int& error) {
  size_t total = 0;
  error = 0;
  while (total < capacity) {
    const ssize_t got = ::read(descriptor, data + total, capacity - total);
    if (got < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (got == 0) break;
    total += static_cast<size_t>(got);
  }
  return total;
}

void CloseDescriptor(int descriptor) {
  // Retrying close after EINTR may close a descriptor reused by another
  // thread, so it is called once.
  ::close(descriptor);
}

StreamFile* OpenForReading(EngineContext* context, const char* path) {
  // Without O_NONBLOCK opening a pipe waits for a writer for ever; the
  // read then refuses it like any other file that is not regular.
  const int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) RaiseError(context, err::kCannotOpenFile);
  StreamFile* file = EngineTry(
      context, [&] { return StreamFileOnReadDescriptor(context, descriptor); },
      [&] { CloseDescriptor(descriptor); });
  CloseDescriptor(descriptor);
  return file;
}

StreamFile* OpenForWriting(EngineContext* context, const char* path) {
  const int descriptor = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (descriptor < 0) RaiseSystemError(context, err::kCannotCreateFile, errno);
  return StreamFileOnDescriptor(context, descriptor);
}

// Answers 0 or the errno value of the failed write.
int FlushPending(StreamFile* file) {
  if (file->pending == 0) return 0;
  const int error = WriteAll(file->descriptor, file->writeBuffer, file->pending);
  file->flushed += file->pending;
  file->pending = 0;
  return error;
}

}  // namespace

StreamFile* StreamFileOnDescriptor(EngineContext* context, int descriptor) {
  StreamFile* file = nullptr;
  EngineTry(
      context,
      [&] {
        file = static_cast<StreamFile*>(EngineAlloc(context, sizeof(StreamFile)));
        *file = StreamFile{context, 1, nullptr, 0, 0, nullptr, 0, 0, descriptor};
        file->writeBuffer = static_cast<uint8_t*>(EngineAlloc(context, kFileWriteBufferSize));
      },
      [&] {
        EngineFree(context, file);
        CloseDescriptor(descriptor);
      });
  return file;
}

StreamFile* StreamFileOnReadDescriptor(EngineContext* context, int descriptor) {
  struct stat status;
  if (::fstat(descriptor, &status) != 0) RaiseSystemError(context, err::kCannotReceiveFileSize, errno);
  if (!S_ISREG(status.st_mode) || status.st_size <= 0) {
    RaiseSystemError(context, err::kCannotReceiveFileSize, 0);
  }
  // Sizes and positions of the engine are 32-bit.
  if (static_cast<uint64_t>(status.st_size) > 0xFFFFFFFFu) {
    RaiseError(context, err::kCannotCreateMapFile);
  }
  const size_t size = static_cast<size_t>(status.st_size);
  auto* view = static_cast<uint8_t*>(EngineAlloc(context, size));
  if (!view) RaiseError(context, err::kNotEnoughMemory);
  int readError = 0;
  const size_t got = ReadAll(descriptor, view, size, readError);
  if (got == 0) {
    EngineFree(context, view);
    RaiseSystemError(context, err::kCannotReceiveFileSize, readError);
  }
  StreamFile* file = static_cast<StreamFile*>(EngineTry(
      context, [&] { return EngineAlloc(context, sizeof(StreamFile)); },
      [&] { EngineFree(context, view); }));
  *file = StreamFile{context, 0, nullptr, 0, 0, view, static_cast<uint32_t>(got), 0, -1};
  return file;
}

StreamFile* StreamFileOpen(EngineContext* context, const char* path, uint32_t mode) {
  if (!path) return nullptr;
  return mode == 0 ? OpenForReading(context, path) : OpenForWriting(context, path);
}

void StreamFileClose(StreamFile* file) {
  if (!file) return;
  EngineContext* context = file->context;
  int error = 0;
  if (file->mode == 1) {
    error = FlushPending(file);
    // Some file systems report a full disk only here.
    if (::close(file->descriptor) != 0 && error == 0) error = errno;
    EngineFree(context, file->writeBuffer);
  } else {
    EngineFree(context, file->view);
  }
  EngineFree(context, file);
  if (error != 0) RaiseSystemError(context, err::kCannotSaveBuffer, error);
}

uint32_t FileStreamWrite(StreamFile* file, const uint8_t* data, uint32_t count) {
  if (file->mode != 1 || count == 0) return 0;
  EngineContext* context = file->context;
  if (count > kFileWriteBufferSize) {
    int error = FlushPending(file);
    if (error == 0) error = WriteAll(file->descriptor, data, count);
    if (error != 0) RaiseSystemError(context, err::kCannotSaveBuffer, error);
    file->flushed += count;
    return count;
  }
  if (file->pending + count < kFileWriteBufferSize) {
    std::memcpy(file->writeBuffer + file->pending, data, count);
    file->pending += count;
    return count;
  }
  const uint32_t head = kFileWriteBufferSize - file->pending;
  std::memcpy(file->writeBuffer + file->pending, data, head);
  if (const int error = WriteAll(file->descriptor, file->writeBuffer, kFileWriteBufferSize)) {
    RaiseSystemError(context, err::kCannotSaveBuffer, error);
  }
  file->flushed += kFileWriteBufferSize;
  file->pending = count - head;
  std::memcpy(file->writeBuffer, data + head, file->pending);
  return count;
}

uint32_t FileStreamSeek(StreamFile* file, uint32_t position) {
  if (file->mode == 0) {
    file->readPosition = position;
    return position;
  }
  // Pending bytes belong where they were written, so they go out first.
  int error = FlushPending(file);
  if (error == 0 && ::lseek(file->descriptor, position, SEEK_SET) < 0) error = errno;
  if (error != 0) RaiseSystemError(file->context, err::kCannotSaveBuffer, error);
  file->flushed = position;
  return position;
}

uint32_t FileStreamSize(StreamFile* file) {
  if (file->mode == 0) return file->size;
  struct stat status;
  uint64_t size = file->flushed + file->pending;
  if (::fstat(file->descriptor, &status) == 0 && static_cast<uint64_t>(status.st_size) > size) {
    size = static_cast<uint64_t>(status.st_size);
  }
  return static_cast<uint32_t>(size);
}

}  // namespace tavex
