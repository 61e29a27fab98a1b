// Flate compression of new stream data through zlib at its default level.
#include <cstring>

#include "engine/core/filters/filter_detail.h"

namespace tavex {
namespace {

// Ends zlib on every way out of FlateDeflateBytes, a raising sink included.
class DeflateEnd {
 public:
  explicit DeflateEnd(z_stream* zlib) : zlib_(zlib) {}
  ~DeflateEnd() { deflateEnd(zlib_); }
  DeflateEnd(const DeflateEnd&) = delete;
  DeflateEnd& operator=(const DeflateEnd&) = delete;

 private:
  z_stream* zlib_;
};

void WriteToStream(void* sink, const uint8_t* bytes, uint32_t count) {
  StreamWrite(static_cast<EngineStream*>(sink), bytes, count);
}

void Deflate(EngineStream* source, EngineStream* destination) {
  EngineContext* context = source->context;
  if (source->kind != kStreamMemory) RaiseError(context, err::kCosOther);
  Owned<uint8_t> buffer = NewScratchBlock(context, kFlateBufferSize);
  z_stream zlib;
  std::memset(&zlib, 0, sizeof zlib);
  ZlibUseEngineMemory(context, &zlib);
  const int result = FlateDeflateBytes(&zlib, StreamGetBuffer(source), StreamGetSize(source),
                                       buffer.get(), WriteToStream, destination);
  if (result != Z_STREAM_END) RaiseZlibError(context, result, err::kFlate);
}

}  // namespace

int FlateDeflateBytes(z_stream* zlib, const uint8_t* data, uint32_t size, uint8_t* chunk,
                      FlateChunkSink sink, void* user) {
  int result = deflateInit(zlib, Z_DEFAULT_COMPRESSION);
  if (result != Z_OK) return result;
  const DeflateEnd end(zlib);
  zlib->next_in = const_cast<uint8_t*>(data);
  zlib->avail_in = size;
  do {
    zlib->next_out = chunk;
    zlib->avail_out = kFlateBufferSize;
    result = deflate(zlib, Z_FINISH);
    if (result != Z_OK && result != Z_STREAM_END) return result;
    sink(user, chunk, kFlateBufferSize - zlib->avail_out);
  } while (result != Z_STREAM_END);
  return result;
}

EngineStream* FlateEncode(EngineStream* source) {
  EngineContext* context = source->context;
  EngineStream* compressed = StreamNewMemory(context, 0);
  EngineTry(
      context, [&] { Deflate(source, compressed); }, [&] { StreamClose(compressed); });
  return compressed;
}

}  // namespace tavex
