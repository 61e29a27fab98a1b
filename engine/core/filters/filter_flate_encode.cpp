// Flate compression of new stream data through zlib at its default level.
#include <cstring>

#include "engine/core/filters/filter_detail.h"

namespace tavex {
namespace {

class Deflater {
 public:
  explicit Deflater(EngineContext* context) {
    std::memset(&zlib_, 0, sizeof zlib_);
    ZlibUseEngineMemory(context, &zlib_);
    const int result = deflateInit(&zlib_, Z_DEFAULT_COMPRESSION);
    if (result != Z_OK) RaiseZlibError(context, result, err::kFlate);
  }
  ~Deflater() { deflateEnd(&zlib_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  z_stream* get() { return &zlib_; }

 private:
  z_stream zlib_;
};

void Deflate(EngineStream* source, EngineStream* destination) {
  EngineContext* context = source->context;
  if (source->kind != kStreamMemory) RaiseError(context, err::kCosOther);
  Owned<uint8_t> buffer = NewScratchBlock(context, kFlateBufferSize);
  Deflater deflater(context);
  z_stream* zlib = deflater.get();
  zlib->next_in = StreamGetBuffer(source);
  zlib->avail_in = StreamGetSize(source);
  for (;;) {
    zlib->next_out = buffer.get();
    zlib->avail_out = kFlateBufferSize;
    const int result = deflate(zlib, Z_FINISH);
    if (result != Z_OK && result != Z_STREAM_END) RaiseZlibError(context, result, err::kFlate);
    StreamWrite(destination, buffer.get(), kFlateBufferSize - zlib->avail_out);
    if (result == Z_STREAM_END) return;
  }
}

}  // namespace

EngineStream* FlateEncode(EngineStream* source) {
  EngineContext* context = source->context;
  EngineStream* compressed = StreamNewMemory(context, 0);
  EngineTry(
      context, [&] { Deflate(source, compressed); }, [&] { StreamClose(compressed); });
  return compressed;
}

}  // namespace tavex
