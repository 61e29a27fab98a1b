/*
 * Implements the three kinds of EngineStream by switching on kind: file streams hand off to the
 * StreamFile functions, callback streams forward to the caller's function table, and memory
 * streams are handled here over a growable block. A memory stream may borrow bytes it does not
 * own; every path that changes them first copies them into the stream's own block through
 * OwnMemory or ReallocateMemory, which clears borrowed. Constructors wrap later steps in EngineTry
 * so a raise releases what was already acquired. Sizes and positions stay 32-bit, and growth past
 * that limit raises instead of wrapping.
 */
#include "engine/core/base/stream.h"

#include <algorithm>
#include <cstring>

#include "engine/core/base/stream_file_detail.h"

namespace tavex {
namespace {

EngineStream* NewStream(EngineContext* context, StreamKind kind, uint8_t readOnly) {
  auto* stream = static_cast<EngineStream*>(EngineAlloc(context, sizeof(EngineStream)));
  // Zeroing leaves borrowed clear and every payload field null or zero, so callers fill only the
  // payload their kind uses.
  std::memset(stream, 0, sizeof(EngineStream));
  stream->kind = kind;
  stream->context = context;
  stream->readOnly = readOnly;
  return stream;
}

bool IsWritableMemory(const EngineStream* stream) {
  return stream->kind == kStreamMemory && !stream->readOnly;
}

// Sizes and positions are 32-bit: growing past 4 GiB is refused, not wrapped.
uint32_t CheckedEnd(EngineStream* stream, uint32_t position, uint64_t count) {
  // Adding in 64 bits keeps the sum exact: position 0xFFFFFFF0 plus 32 exceeds the limit and
  // raises instead of wrapping to 16.
  const uint64_t end = uint64_t{position} + count;
  if (end > 0xFFFFFFFFu) RaiseError(stream->context, err::kNotEnoughMemory);
  return static_cast<uint32_t>(end);
}

void ReallocateMemory(EngineStream* stream, uint32_t capacity) {
  MemoryPayload& memory = stream->memory;
  // Borrowed bytes cannot be reallocated because another owner frees them, so a fresh block takes
  // the bytes that fit and the stream owns its data from then on.
  if (stream->borrowed) {
    auto* owned = static_cast<uint8_t*>(EngineAlloc(stream->context, capacity));
    if (!owned && capacity > 0) RaiseError(stream->context, err::kNotEnoughMemory);
    if (owned) std::memcpy(owned, memory.data, std::min(memory.size, capacity));
    memory.data = owned;
    stream->borrowed = 0;
  } else {
    // The size is left to the caller, which trims or sets it after a shrink or growth.
    memory.data = static_cast<uint8_t*>(EngineRealloc(stream->context, memory.data, capacity));
  }
  memory.capacity = capacity;
}

// Borrowed data becomes the stream's own before it is written in place.
void OwnMemory(EngineStream* stream) {
  // Reallocating at the current size copies exactly the borrowed bytes; capacity then equals size,
  // so the next growing write reallocates again.
  if (stream->borrowed) ReallocateMemory(stream, stream->memory.size);
}

// Writes that pass the capacity at least double it, so a long run of small
// writes costs a logarithmic number of reallocations; the cap stays at the
// 32-bit limit of sizes.
uint32_t GrownCapacity(uint32_t capacity, uint32_t needed) {
  // Example: capacity 100 and a write needing 150 gives max(200, 150) = 200; an empty stream
  // starts at 64 unless more is needed.
  const uint64_t doubled = std::max<uint64_t>(uint64_t{capacity} * 2, 64);
  return static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(doubled, needed), 0xFFFFFFFFu));
}

uint32_t MemoryWrite(EngineStream* stream, const void* buffer, uint32_t count) {
  OwnMemory(stream);
  MemoryPayload& memory = stream->memory;
  const uint32_t end = CheckedEnd(stream, memory.position, count);
  // A write ending within the current size only overwrites; size and capacity change only when it
  // reaches past the end.
  if (end > memory.size) {
    if (end > memory.capacity) ReallocateMemory(stream, GrownCapacity(memory.capacity, end));
    // Bytes skipped by a seek past the end read as zeros.
    if (memory.position > memory.size) {
      // Example: size 10, position 16, writing 4 bytes zeroes bytes 10 to 15 and leaves size 20.
      std::memset(memory.data + memory.size, 0, memory.position - memory.size);
    }
    memory.size = end;
  }
  // Skipping an empty copy keeps memcpy away from a null buffer or null data.
  if (count > 0) std::memcpy(memory.data + memory.position, buffer, count);
  memory.position = end;
  return count;
}

uint32_t Available(uint32_t size, uint32_t position) {
  // A position past the end, reachable by a seek, gives 0 instead of an underflowed count.
  return position < size ? size - position : 0;
}

}  // namespace

EngineStream* StreamOpenFile(EngineContext* context, const char* path, uint32_t mode) {
  StreamFile* file = StreamFileOpen(context, path, mode);
  if (!file) return nullptr;
  // If allocating the stream raises, the StreamFile just opened is closed first; mode 0 makes the
  // stream read-only.
  EngineStream* stream = EngineTry(
      context, [&] { return NewStream(context, kStreamFile, mode == 0 ? 1 : 0); },
      [&] { StreamFileClose(file); });
  stream->file = FilePayload{file, 1};
  return stream;
}

EngineStream* StreamOpenReadDescriptor(EngineContext* context, int descriptor) {
  StreamFile* file = StreamFileOnReadDescriptor(context, descriptor);
  EngineStream* stream = EngineTry(
      context, [&] { return NewStream(context, kStreamFile, 1); },
      [&] { StreamFileClose(file); });
  stream->file = FilePayload{file, 1};
  return stream;
}

EngineStream* StreamOpenOnFile(EngineContext* context, StreamFile* file) {
  // owns is 0, so closing this stream leaves the caller's StreamFile open.
  EngineStream* stream = NewStream(context, kStreamFile, file->mode == 0 ? 1 : 0);
  stream->file = FilePayload{file, 0};
  return stream;
}

EngineStream* StreamNewMemory(EngineContext* context, uint32_t capacity) {
  EngineStream* stream = NewStream(context, kStreamMemory, 0);
  // Capacity 0 leaves data null until the first write grows it; a failed allocation frees the bare
  // stream.
  if (capacity > 0) {
    EngineTry(
        context, [&] { ReallocateMemory(stream, capacity); },
        [&] { EngineFree(context, stream); });
  }
  return stream;
}

EngineStream* StreamOpenBuffer(EngineContext* context, const void* buffer, uint32_t length) {
  EngineStream* stream = NewStream(context, kStreamMemory, 1);
  // The buffer is used in place; StreamClose frees data only for writable memory streams, so this
  // one is never freed.
  stream->memory = MemoryPayload{static_cast<uint8_t*>(const_cast<void*>(buffer)), length,
                                 length, 0};
  return stream;
}

void MemoryStreamBorrow(EngineStream* stream, const uint8_t* bytes, uint32_t length) {
  if (!IsWritableMemory(stream)) return;
  // Only a block of the stream's own is freed; bytes borrowed earlier belong to their owner.
  if (!stream->borrowed) EngineFree(stream->context, stream->memory.data);
  stream->borrowed = 1;
  stream->memory = MemoryPayload{const_cast<uint8_t*>(bytes), length, length, 0};
}

const uint8_t* StreamBytesAt(EngineStream* stream, uint32_t offset, uint32_t count) {
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
  // Only these two kinds keep bytes that never move; writable memory may be reallocated by any
  // write.
  if (stream->kind == kStreamMemory && stream->readOnly) {
    bytes = stream->memory.data;
    size = stream->memory.size;
  } else if (stream->kind == kStreamFile && stream->file.file->mode == 0) {
    bytes = stream->file.file->view;
    size = stream->file.file->size;
  }
  // Comparing count with size minus offset avoids overflowing offset plus count: size 10, offset 8
  // accepts count 2 and refuses 3.
  if (!bytes || offset > size || count > size - offset) return nullptr;
  return bytes + offset;
}

EngineStream* StreamNewCallback(EngineContext* context, StreamReadCallback read,
                                StreamWriteCallback write, StreamTellCallback tell,
                                StreamSeekCallback seek, StreamSizeCallback size,
                                StreamGetcCallback getc, StreamPeekCallback peek, void* user) {
  auto* callbacks = static_cast<CallbackPayload*>(EngineAlloc(context, sizeof(CallbackPayload)));
  if (!callbacks) RaiseError(context, err::kNotEnoughMemory);
  *callbacks = CallbackPayload{user, read, write, tell, seek, size, getc, peek};
  // If the stream cannot be allocated, the callback table is freed before the raise goes on.
  EngineStream* stream =
      EngineTry(context, [&] { return NewStream(context, kStreamCallback, 0); },
                [&] { EngineFree(context, callbacks); });
  stream->callback = callbacks;
  return stream;
}

void StreamClose(EngineStream* stream) {
  if (!stream) return;
  EngineContext* context = stream->context;
  // The owned file is closed last because its close may raise, and by then everything else is
  // already freed.
  StreamFile* ownedFile = nullptr;
  if (stream->kind == kStreamFile && stream->file.owns) ownedFile = stream->file.file;
  if (IsWritableMemory(stream) && !stream->borrowed) EngineFree(context, stream->memory.data);
  if (stream->kind == kStreamCallback) EngineFree(context, stream->callback);
  EngineFree(context, stream);
  StreamFileClose(ownedFile);
}

uint32_t StreamRead(EngineStream* stream, void* buffer, uint32_t count) {
  switch (stream->kind) {
    case kStreamFile: {
      StreamFile* file = stream->file.file;
      if (file->mode != 0) return 0;
      const uint32_t n = std::min(count, Available(file->size, file->readPosition));
      if (n > 0) std::memcpy(buffer, file->view + file->readPosition, n);
      file->readPosition += n;
      return n;
    }
    case kStreamMemory: {
      MemoryPayload& memory = stream->memory;
      const uint32_t n = std::min(count, Available(memory.size, memory.position));
      if (n > 0) std::memcpy(buffer, memory.data + memory.position, n);
      memory.position += n;
      return n;
    }
    case kStreamCallback:
      return stream->callback->read(stream->context, stream->callback->user, buffer, count);
  }
  return 0;
}

uint32_t StreamWrite(EngineStream* stream, const void* buffer, uint32_t count) {
  // A read-only stream of any kind takes no bytes and reports 0 written.
  if (stream->readOnly) return 0;
  switch (stream->kind) {
    case kStreamFile:
      return FileStreamWrite(stream->file.file, static_cast<const uint8_t*>(buffer), count);
    case kStreamMemory:
      return MemoryWrite(stream, buffer, count);
    case kStreamCallback:
      return stream->callback->write(stream->context, stream->callback->user, buffer, count);
  }
  return 0;
}

uint32_t StreamPutc(EngineStream* stream, uint8_t byte) {
  // Borrowed data goes through StreamWrite, which copies it before any change.
  if (stream->kind == kStreamMemory && !stream->readOnly && !stream->borrowed) {
    // The hot path of every writer: one byte inside the capacity.
    MemoryPayload& memory = stream->memory;
    // position <= size keeps this path from skipping the zero fill after a seek past the end;
    // position < capacity guarantees room.
    if (memory.position < memory.capacity && memory.position <= memory.size) {
      memory.data[memory.position++] = byte;
      if (memory.position > memory.size) memory.size = memory.position;
      return 1;
    }
  }
  return StreamWrite(stream, &byte, 1);
}

int StreamCallbackGetc(EngineStream* stream) {
  return stream->kind == kStreamCallback
             ? stream->callback->getc(stream->context, stream->callback->user)
             : -1;
}

int StreamCallbackPeek(EngineStream* stream) {
  return stream->kind == kStreamCallback
             ? stream->callback->peek(stream->context, stream->callback->user)
             : -1;
}

uint32_t StreamSeek(EngineStream* stream, uint32_t position) {
  switch (stream->kind) {
    case kStreamFile:
      return FileStreamSeek(stream->file.file, position);
    case kStreamMemory:
      // Memory positions are not checked: reads past the end give nothing and a later write
      // zero-fills the gap.
      stream->memory.position = position;
      return position;
    case kStreamCallback:
      return stream->callback->seek(stream->context, stream->callback->user, position);
  }
  return 0;
}

uint32_t StreamRewind(EngineStream* stream) {
  StreamSeek(stream, 0);
  return 0;
}

uint32_t StreamTell(EngineStream* stream) {
  switch (stream->kind) {
    case kStreamFile: {
      StreamFile* file = stream->file.file;
      if (file->mode == 0) return file->readPosition;
      // In write mode the position is everything flushed plus what is still buffered.
      return static_cast<uint32_t>(file->flushed + file->pending);
    }
    case kStreamMemory:
      return stream->memory.position;
    case kStreamCallback:
      return stream->callback->tell(stream->context, stream->callback->user);
  }
  return 0;
}

uint32_t StreamGetSize(EngineStream* stream) {
  switch (stream->kind) {
    case kStreamFile:
      return FileStreamSize(stream->file.file);
    case kStreamMemory:
      return stream->memory.size;
    case kStreamCallback:
      return stream->callback->size(stream->context, stream->callback->user);
  }
  return 0;
}

char* StreamReadLine(EngineStream* stream) {
  // Size and start are taken before scanning so the line can be read back in one piece once its
  // length is known.
  const uint32_t size = StreamGetSize(stream);
  const uint32_t start = StreamTell(stream);
  uint32_t count = 0;
  int terminator = -1;
  for (;;) {
    const int c = StreamGetc(stream);
    if (c < 0) break;
    if (c == '\r' || c == '\n') {
      terminator = c;
      break;
    }
    ++count;
  }
  // The extra byte holds the NUL; an empty line allocates just that byte.
  auto* text = static_cast<char*>(EngineAlloc(stream->context, size_t{count} + 1));
  StreamSeek(stream, start);
  StreamRead(stream, text, count);
  text[count] = '\0';
  if (terminator >= 0) {
    // The terminator is consumed, and an LF after a CR too, so "a\r\nb" gives "a" and leaves the
    // position at b.
    StreamGetc(stream);
    if (terminator == '\r' && StreamTell(stream) < size && StreamPeek(stream) == '\n') {
      StreamGetc(stream);
    }
  }
  return text;
}

uint32_t StreamCopy(EngineStream* source, EngineStream* destination) {
  // A memory source is written whole from its block, whatever its position, which stays untouched.
  if (source->kind == kStreamMemory) {
    return StreamWrite(destination, source->memory.data, source->memory.size);
  }
  EngineContext* context = source->context;
  const uint32_t saved = StreamTell(source);
  StreamSeek(source, 0);
  const uint32_t size = StreamGetSize(source);
  uint32_t written = 0;
  // A writable memory destination is grown first so the source reads straight into its block;
  // StreamSetSize zero-fills bytes the source fails to deliver.
  if (IsWritableMemory(destination)) {
    OwnMemory(destination);
    MemoryPayload& memory = destination->memory;
    const uint32_t end = CheckedEnd(destination, memory.position, size);
    if (end > memory.size) StreamSetSize(destination, end);
    const uint32_t got = StreamRead(source, memory.data + memory.position, size);
    memory.position += got;
    written = got;
  } else {
    // Other destinations go through a block the size of the whole source, freed even if the read
    // or write raises.
    auto* temporary = static_cast<uint8_t*>(EngineAlloc(context, size));
    EngineFinally(
        context,
        [&] {
          const uint32_t got = StreamRead(source, temporary, size);
          written = StreamWrite(destination, temporary, got);
        },
        [&] { EngineFree(context, temporary); });
  }
  StreamSeek(source, saved);
  return written;
}

uint32_t MemoryStreamSetCapacity(EngineStream* stream, uint32_t capacity) {
  if (!IsWritableMemory(stream)) return 0;
  ReallocateMemory(stream, capacity);
  // Shrinking the capacity trims the size with it; the position is left as it was.
  if (stream->memory.size > capacity) stream->memory.size = capacity;
  return capacity;
}

uint32_t StreamSetSize(EngineStream* stream, uint32_t size) {
  if (!IsWritableMemory(stream)) return 0;
  MemoryPayload& memory = stream->memory;
  const uint32_t oldSize = memory.size;
  // The capacity becomes exactly the new size; growth is zero-filled and a position past a
  // shrunken end is pulled back.
  ReallocateMemory(stream, size);
  if (size > oldSize) std::memset(memory.data + oldSize, 0, size - oldSize);
  memory.size = size;
  if (memory.position > size) memory.position = size;
  return size;
}

void MemoryStreamReset(EngineStream* stream, uint32_t capacity) {
  if (!IsWritableMemory(stream)) return;
  // Clearing the size before reallocating means borrowed data copies nothing into the new block.
  stream->memory.size = 0;
  stream->memory.position = 0;
  ReallocateMemory(stream, capacity);
}

uint8_t* StreamGetBuffer(EngineStream* stream) {
  // Any memory stream's block, borrowed or read-only included; other kinds have none.
  return stream->kind == kStreamMemory ? stream->memory.data : nullptr;
}

uint8_t* StreamGetWritableBuffer(EngineStream* stream) {
  if (!IsWritableMemory(stream)) return nullptr;
  OwnMemory(stream);
  return stream->memory.data;
}

}  // namespace tavex
