// Flate compression of new stream data through zlib at its default level,
// in a form that readers which inflate in pieces take without a warning.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/core/filters/filter_detail.h"
#include "engine/core/filters/zlib_end.h"

namespace tavex {
namespace {

// qpdf inflates a stream 10240 bytes of input at a time and takes the
// output 65536 bytes at a time. When a piece of input ends exactly where
// an output buffer fills, with the decoder between two codes, the next
// call has nothing to do: zlib answers Z_BUF_ERROR, and qpdf warns "input
// stream is complete but output may still be valid" about data that is
// whole. It happens where a run of highly compressible bytes ends near a
// piece boundary (a blank band of a picture, say).
constexpr uint32_t kReaderInputPiece = 10240;
constexpr uint32_t kReaderOutputBuffer = 65536;

void WriteToStream(void* sink, const uint8_t* bytes, uint32_t count) {
  StreamWrite(static_cast<EngineStream*>(sink), bytes, count);
}

void Deflate(EngineStream* source, EngineStream* destination, int memoryLevel) {
  EngineContext* context = source->context;
  if (source->kind != kStreamMemory) RaiseError(context, err::kCosOther);
  Owned<uint8_t> buffer = NewScratchBlock(context, kFlateBufferSize);
  z_stream zlib;
  std::memset(&zlib, 0, sizeof zlib);
  ZlibUseEngineMemory(context, &zlib);
  const int result = FlateDeflateBytes(&zlib, StreamGetBuffer(source), StreamGetSize(source),
                                       memoryLevel, buffer.get(), WriteToStream, destination);
  if (result != Z_STREAM_END) RaiseZlibError(context, result, err::kFlate);
}

}  // namespace

int FlateDeflateBytes(z_stream* zlib, const uint8_t* data, uint32_t size, int memoryLevel,
                      uint8_t* chunk, FlateChunkSink sink, void* user) {
  int result = deflateInit2(zlib, Z_DEFAULT_COMPRESSION, Z_DEFLATED, MAX_WBITS, memoryLevel,
                            Z_DEFAULT_STRATEGY);
  if (result != Z_OK) return result;
  const ZlibEnd<deflateEnd> end(zlib);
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

bool FlateStallsPiecewiseReader(const uint8_t* data, uint32_t size) {
  const std::unique_ptr<uint8_t, decltype(&std::free)> output(
      static_cast<uint8_t*>(std::malloc(kReaderOutputBuffer)), &std::free);
  if (!output) return false;
  z_stream zlib;
  std::memset(&zlib, 0, sizeof zlib);
  if (inflateInit(&zlib) != Z_OK) return false;
  const ZlibEnd<inflateEnd> end(&zlib);
  for (uint32_t offset = 0; offset < size; offset += kReaderInputPiece) {
    zlib.next_in = const_cast<Bytef*>(data + offset);
    zlib.avail_in = size - offset < kReaderInputPiece ? size - offset : kReaderInputPiece;
    for (;;) {
      zlib.next_out = output.get();
      zlib.avail_out = kReaderOutputBuffer;
      const int result = inflate(&zlib, Z_SYNC_FLUSH);
      if (result == Z_STREAM_END) return false;
      // Z_BUF_ERROR: no progress was possible; anything else is not Flate
      // data this check has to judge.
      if (result != Z_OK) return result == Z_BUF_ERROR;
      if (zlib.avail_in == 0 && zlib.avail_out > 0) break;
    }
  }
  return true;  // the data ended before the Flate stream did
}

bool FlateLayoutStalls(uint32_t plainSize, const uint8_t* data, uint32_t size) {
  if (plainSize < kReaderOutputBuffer || size <= kReaderInputPiece) return false;
  return FlateStallsPiecewiseReader(data, size);
}

EngineStream* FlateEncode(EngineStream* source) {
  EngineContext* context = source->context;
  EngineStream* compressed = StreamNewMemory(context, 0);
  EngineTry(
      context,
      [&] {
        for (int memoryLevel : kFlateMemoryLevels) {
          MemoryStreamReset(compressed, 0);
          Deflate(source, compressed, memoryLevel);
          if (!FlateLayoutStalls(StreamGetSize(source), StreamGetBuffer(compressed),
                                 StreamGetSize(compressed))) {
            return;
          }
        }
      },
      [&] { StreamClose(compressed); });
  return compressed;
}

}  // namespace tavex
