// The engine's one byte stream over a file, a memory block or callbacks.
#pragma once

#include <cstdint>

#include "engine/core/base/context.h"

namespace tavex {

enum StreamKind : uint32_t {
  kStreamFile = 0,
  kStreamMemory = 1,
  kStreamCallback = 2,
};

inline constexpr uint32_t kFileWriteBufferSize = 16384;

// The file behind a File stream. A file opened for reading is held whole in
// memory, so another program changing or truncating it during a run cannot
// take the process down; a file opened for writing goes out through a
// 16384-byte buffer.
struct StreamFile {
  EngineContext* context;
  uint32_t mode;  // 0 read, 1 write
  uint8_t* writeBuffer;
  uint64_t flushed;
  uint32_t pending;
  uint8_t* view;
  uint32_t size;
  uint32_t readPosition;
  int descriptor;
};

struct EngineStream;
using StreamReadCallback = uint32_t (*)(EngineContext*, void* user, void* buffer, uint32_t count);
using StreamWriteCallback = uint32_t (*)(EngineContext*, void* user, const void* buffer,
                                         uint32_t count);
using StreamTellCallback = uint32_t (*)(EngineContext*, void* user);
using StreamSeekCallback = uint32_t (*)(EngineContext*, void* user, uint32_t position);
using StreamSizeCallback = uint32_t (*)(EngineContext*, void* user);
using StreamGetcCallback = int (*)(EngineContext*, void* user);
using StreamPeekCallback = int (*)(EngineContext*, void* user);

struct MemoryPayload {
  uint8_t* data;
  uint32_t size;
  uint32_t capacity;
  uint32_t position;
};

struct FilePayload {
  StreamFile* file;
  uint8_t owns;
};

struct CallbackPayload {
  void* user;
  StreamReadCallback read;
  StreamWriteCallback write;
  StreamTellCallback tell;
  StreamSeekCallback seek;
  StreamSizeCallback size;
  StreamGetcCallback getc;
  StreamPeekCallback peek;
};

struct EngineStream {
  StreamKind kind;
  EngineContext* context;
  uint8_t readOnly;
  // Memory data that another owner keeps and frees: copied into memory of
  // the stream's own before the first change (MemoryStreamBorrow).
  uint8_t borrowed;
  union {
    FilePayload file;
    MemoryPayload memory;
    CallbackPayload* callback;  // rare: kept out of line so every stream stays small
  };
};

// A file's failed system calls (creating it, measuring or reading it,
// writing, seeking or closing it) raise their code with the call's errno
// value kept beside it (GetSystemError), so that the text of a full disk's
// 10 "Cannot Save Buffer To File" says "No space left on device".
EngineStream* StreamOpenFile(EngineContext* context, const char* path, uint32_t mode);
// The whole regular file behind a descriptor the caller opened for reading
// and keeps open, as StreamOpenFile reads a path; raises as it does.
EngineStream* StreamOpenReadDescriptor(EngineContext* context, int descriptor);
EngineStream* StreamOpenOnFile(EngineContext* context, StreamFile* file);
EngineStream* StreamNewMemory(EngineContext* context, uint32_t capacity);
EngineStream* StreamOpenBuffer(EngineContext* context, const void* buffer, uint32_t length);
// Makes a writable memory stream hold the given bytes, positioned at 0; its
// own data are freed. The bytes must outlive the stream and are never
// written: the first change copies them.
void MemoryStreamBorrow(EngineStream* stream, const uint8_t* bytes, uint32_t length);
// The count bytes at offset of a read-only memory stream or of a file
// opened for reading, in place, for as long as the stream lives (neither
// ever moves its bytes); null for any other stream or a range past its end.
const uint8_t* StreamBytesAt(EngineStream* stream, uint32_t offset, uint32_t count);
EngineStream* StreamNewCallback(EngineContext* context, StreamReadCallback read,
                                StreamWriteCallback write, StreamTellCallback tell,
                                StreamSeekCallback seek, StreamSizeCallback size,
                                StreamGetcCallback getc, StreamPeekCallback peek, void* user);
// Writes out what a file stream still buffers, then releases the stream. A
// failed final write or close raises 10 after everything is released.
void StreamClose(EngineStream* stream);

uint32_t StreamRead(EngineStream* stream, void* buffer, uint32_t count);
uint32_t StreamWrite(EngineStream* stream, const void* buffer, uint32_t count);
uint32_t StreamPutc(EngineStream* stream, uint8_t byte);
// The parser reads a file byte by byte through these two, so the memory and
// file cases are inline; callback streams go through the functions below.
int StreamCallbackGetc(EngineStream* stream);
int StreamCallbackPeek(EngineStream* stream);
inline int StreamGetc(EngineStream* stream) {
  if (stream->kind == kStreamMemory) {
    MemoryPayload& memory = stream->memory;
    return memory.position < memory.size ? memory.data[memory.position++] : -1;
  }
  if (stream->kind == kStreamFile) {
    StreamFile* file = stream->file.file;
    if (file->mode != 0 || file->readPosition >= file->size) return -1;
    return file->view[file->readPosition++];
  }
  return StreamCallbackGetc(stream);
}
inline int StreamPeek(EngineStream* stream) {
  if (stream->kind == kStreamMemory) {
    const MemoryPayload& memory = stream->memory;
    return memory.position < memory.size ? memory.data[memory.position] : -1;
  }
  if (stream->kind == kStreamFile) {
    const StreamFile* file = stream->file.file;
    if (file->mode != 0 || file->readPosition >= file->size) return -1;
    return file->view[file->readPosition];
  }
  return StreamCallbackPeek(stream);
}
uint32_t StreamSeek(EngineStream* stream, uint32_t position);
uint32_t StreamRewind(EngineStream* stream);
uint32_t StreamTell(EngineStream* stream);
uint32_t StreamGetSize(EngineStream* stream);
// Reads up to CR, LF or CR LF; the caller frees the text with EngineFree.
char* StreamReadLine(EngineStream* stream);
// Appends the whole source at the destination's position; the source
// position is left where it was.
uint32_t StreamCopy(EngineStream* source, EngineStream* destination);

uint32_t MemoryStreamSetCapacity(EngineStream* stream, uint32_t capacity);
uint32_t StreamSetSize(EngineStream* stream, uint32_t size);
void MemoryStreamReset(EngineStream* stream, uint32_t capacity);
uint8_t* StreamGetBuffer(EngineStream* stream);
// The buffer of a memory stream for writing in place: borrowed data is
// copied into the stream's own memory first.
uint8_t* StreamGetWritableBuffer(EngineStream* stream);

}  // namespace tavex
