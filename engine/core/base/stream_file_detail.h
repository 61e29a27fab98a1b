// File-stream operations behind the stream dispatch.
#pragma once

#include "engine/core/base/stream.h"

namespace tavex {

StreamFile* StreamFileOpen(EngineContext* context, const char* path, uint32_t mode);
void StreamFileClose(StreamFile* file);

// A file stream for reading, holding the whole regular file behind a
// descriptor the caller opened for reading and keeps; read from where the
// descriptor stands, normally the file's start.
StreamFile* StreamFileOnReadDescriptor(EngineContext* context, int descriptor);

// A file stream for writing over a descriptor opened for writing; the
// stream closes it. When the stream cannot be made, the descriptor is
// closed and the raise passes on.
StreamFile* StreamFileOnDescriptor(EngineContext* context, int descriptor);

uint32_t FileStreamWrite(StreamFile* file, const uint8_t* data, uint32_t count);
uint32_t FileStreamSeek(StreamFile* file, uint32_t position);
uint32_t FileStreamSize(StreamFile* file);

}  // namespace tavex
