// What connects libjpeg to the engine: an error manager that leaves
// libjpeg through its own jump buffer, and source and destination managers
// over engine streams. No engine raise crosses libjpeg's frames: the
// callbacks catch it, keep its code and report a libjpeg error instead; the
// caller raises the kept code once libjpeg has returned.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include "engine/core/base/context.h"
#include "engine/core/base/stream.h"

namespace tavex {

// Reached from the libjpeg object's client data.
struct JpegSession {
  jpeg_error_mgr errors;
  std::jmp_buf jump;
  EngineContext* context;
  EngineStream* stream;
  // The engine code a callback caught, raised in place of 17 afterwards.
  ErrorCode caught;
};

// Installs the error manager (warnings and trace messages are dropped) and
// fills the session; call before creating the libjpeg object.
void JpegSessionInit(JpegSession& session, EngineStream* stream);
// The code to raise after libjpeg reported an error.
ErrorCode JpegSessionError(const JpegSession& session);

// The managers live in libjpeg's pools and go with the object.
void JpegSetDestination(j_compress_ptr compressor);
void JpegSetSource(j_decompress_ptr decompressor);

}  // namespace tavex
