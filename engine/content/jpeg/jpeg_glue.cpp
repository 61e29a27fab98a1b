// libjpeg's error, source and destination managers over engine streams.
#include "engine/content/jpeg/jpeg_glue.h"

#include <jerror.h>

#include "engine/content/importers/library_guard.h"

namespace tavex {
namespace {

// Bytes moved per call between libjpeg and the stream.
constexpr uint32_t kJpegBufferSize = 4096;

// The callers store their JpegSession in client_data before creating the object, so every callback
// reaches the stream and context through it.
JpegSession& SessionOf(j_common_ptr object) {
  return *static_cast<JpegSession*>(object->client_data);
}

// Leaves libjpeg for the setjmp point of the call that entered it.
[[noreturn]] void JpegErrorExit(j_common_ptr object) {
  // Jumps with 1 so that setjmp in the caller returns nonzero; libjpeg's frames are left without
  // unwinding.
  std::longjmp(SessionOf(object).jump, 1);
}

// Warnings and trace messages, including the end-of-file warning of a truncated JPEG, are dropped
// instead of printed.
void JpegEmitMessage(j_common_ptr, int) {}
void JpegOutputMessage(j_common_ptr) {}

// Runs a stream operation; a raise inside it is kept in the session and
// ends as a libjpeg error. Returns false when it raised.
template <class Operation>
bool Guarded(JpegSession& session, Operation&& operation) {
  // CatchRaise gives 0 when the operation finished; a later raise overwrites an earlier kept code.
  const ErrorCode code = CatchRaise(session.context, operation);
  if (code != 0) session.caught = code;
  return code == 0;
}

// The manager must stay the first member: libjpeg holds a pointer to it, and the callbacks cast
// that pointer back to the whole struct.
struct JpegDestination {
  jpeg_destination_mgr manager;
  JOCTET* buffer;
};

void JpegInitDestination(j_compress_ptr compressor) {
  auto* destination = reinterpret_cast<JpegDestination*>(compressor->dest);
  // Allocated in the image pool, which libjpeg frees when a compression ends, so each
  // jpeg_start_compress gets a fresh buffer.
  destination->buffer = static_cast<JOCTET*>((*compressor->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(compressor), JPOOL_IMAGE, kJpegBufferSize));
  destination->manager.next_output_byte = destination->buffer;
  destination->manager.free_in_buffer = kJpegBufferSize;
}

// Writes count bytes of the buffer; a short write or an engine raise ends
// as libjpeg's write error (37).
void WriteOut(j_compress_ptr compressor, uint32_t count) {
  auto* destination = reinterpret_cast<JpegDestination*>(compressor->dest);
  JpegSession& session = SessionOf(reinterpret_cast<j_common_ptr>(compressor));
  uint32_t written = 0;
  const bool ok =
      Guarded(session, [&] { written = StreamWrite(session.stream, destination->buffer, count); });
  // ERREXIT leaves through JpegErrorExit. If the write raised, the session keeps that code and the
  // caller raises it in place of 17.
  if (!ok || written != count) ERREXIT(compressor, JERR_FILE_WRITE);
}

boolean JpegEmptyOutputBuffer(j_compress_ptr compressor) {
  // libjpeg calls this only when the buffer is full, so all 4096 bytes are written and the buffer
  // is handed back empty.
  WriteOut(compressor, kJpegBufferSize);
  auto* destination = reinterpret_cast<JpegDestination*>(compressor->dest);
  destination->manager.next_output_byte = destination->buffer;
  destination->manager.free_in_buffer = kJpegBufferSize;
  return TRUE;
}

void JpegTermDestination(j_compress_ptr compressor) {
  // Only the filled part is written: with 1000 bytes still free, 4096 - 1000 = 3096 bytes go out.
  const auto count =
      static_cast<uint32_t>(kJpegBufferSize - compressor->dest->free_in_buffer);
  if (count > 0) WriteOut(compressor, count);
}

struct JpegSource {
  jpeg_source_mgr manager;
  JOCTET* buffer;
  boolean startOfFile;
};

void JpegInitSource(j_decompress_ptr decompressor) {
  // Runs at the start of each read, so the empty-input check below applies to the first fill of
  // every image.
  reinterpret_cast<JpegSource*>(decompressor->src)->startOfFile = TRUE;
}

// A stream that ends early gets an end-of-image marker, so that libjpeg
// finishes a truncated picture with a warning; an empty one is an error.
boolean JpegFillInputBuffer(j_decompress_ptr decompressor) {
  auto* source = reinterpret_cast<JpegSource*>(decompressor->src);
  JpegSession& session = SessionOf(reinterpret_cast<j_common_ptr>(decompressor));
  uint32_t got = 0;
  if (!Guarded(session, [&] { got = StreamRead(session.stream, source->buffer, kJpegBufferSize); })) {
    ERREXIT(decompressor, JERR_FILE_READ);
  }
  if (got == 0) {
    // A stream that ends before giving any byte is an empty input and cannot be finished with a
    // marker.
    if (source->startOfFile) ERREXIT(decompressor, JERR_INPUT_EMPTY);
    WARNMS(decompressor, JWRN_JPEG_EOF);
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    got = 2;
  }
  source->manager.next_input_byte = source->buffer;
  source->manager.bytes_in_buffer = got;
  source->startOfFile = FALSE;
  return TRUE;
}

void JpegSkipInputData(j_decompress_ptr decompressor, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* manager = decompressor->src;
  // fill_input_buffer returns only after refilling or leaves by longjmp, so each pass brings new
  // bytes; at the end of the stream those bytes are the inserted marker.
  while (count > static_cast<long>(manager->bytes_in_buffer)) {
    count -= static_cast<long>(manager->bytes_in_buffer);
    (*manager->fill_input_buffer)(decompressor);
  }
  manager->next_input_byte += count;
  manager->bytes_in_buffer -= static_cast<size_t>(count);
}

void JpegTermSource(j_decompress_ptr) {}

}  // namespace

void JpegSessionInit(JpegSession& session, EngineStream* stream) {
  // error_exit is replaced so that libjpeg's fatal errors jump back instead of ending the process;
  // caught starts at 0, so only a raise in this session replaces 17.
  jpeg_std_error(&session.errors);
  session.errors.error_exit = &JpegErrorExit;
  session.errors.emit_message = &JpegEmitMessage;
  session.errors.output_message = &JpegOutputMessage;
  session.context = stream->context;
  session.stream = stream;
  session.caught = 0;
}

ErrorCode JpegSessionError(const JpegSession& session) {
  return session.caught != 0 ? session.caught : err::kLoadJpegFile;
}

void JpegSetDestination(j_compress_ptr compressor) {
  // An object that already has a destination reuses it, since it lives in the permanent pool for
  // the object's whole life.
  if (!compressor->dest) {
    compressor->dest = static_cast<jpeg_destination_mgr*>((*compressor->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(compressor), JPOOL_PERMANENT, sizeof(JpegDestination)));
  }
  jpeg_destination_mgr* manager = compressor->dest;
  manager->init_destination = &JpegInitDestination;
  manager->empty_output_buffer = &JpegEmptyOutputBuffer;
  manager->term_destination = &JpegTermDestination;
}

void JpegSetSource(j_decompress_ptr decompressor) {
  if (!decompressor->src) {
    auto* source = static_cast<JpegSource*>((*decompressor->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(decompressor), JPOOL_PERMANENT, sizeof(JpegSource)));
    source->buffer = static_cast<JOCTET*>((*decompressor->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(decompressor), JPOOL_PERMANENT, kJpegBufferSize));
    decompressor->src = &source->manager;
  }
  jpeg_source_mgr* manager = decompressor->src;
  manager->init_source = &JpegInitSource;
  manager->fill_input_buffer = &JpegFillInputBuffer;
  manager->skip_input_data = &JpegSkipInputData;
  manager->resync_to_restart = &jpeg_resync_to_restart;
  manager->term_source = &JpegTermSource;
  // An empty buffer makes libjpeg call fill_input_buffer on its first read.
  manager->bytes_in_buffer = 0;
  manager->next_input_byte = nullptr;
}

}  // namespace tavex
