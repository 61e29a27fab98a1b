// Flate compression of new stream data through zlib at its default level,
// in a form that readers which inflate in pieces take without a warning.
#include <cstring>

#include "engine/core/filters/filter_detail.h"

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

// The memory levels tried in turn: zlib's default first, then others that
// lay the same data out in other bits. Two layouts that both meet a piece
// boundary so exactly are not to be expected; should they, the last one is
// kept, being valid Flate data all the same.
constexpr int kMemoryLevels[] = {8, 9, 7};

class Deflater {
 public:
  Deflater(EngineContext* context, int memoryLevel) {
    std::memset(&zlib_, 0, sizeof zlib_);
    ZlibUseEngineMemory(context, &zlib_);
    const int result = deflateInit2(&zlib_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, MAX_WBITS,
                                    memoryLevel, Z_DEFAULT_STRATEGY);
    if (result != Z_OK) RaiseZlibError(context, result, err::kFlate);
  }
  ~Deflater() { deflateEnd(&zlib_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  z_stream* get() { return &zlib_; }

 private:
  z_stream zlib_;
};

class Inflater {
 public:
  explicit Inflater(EngineContext* context) {
    std::memset(&zlib_, 0, sizeof zlib_);
    ZlibUseEngineMemory(context, &zlib_);
    const int result = inflateInit(&zlib_);
    if (result != Z_OK) RaiseZlibError(context, result, err::kFlate);
  }
  ~Inflater() { inflateEnd(&zlib_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  z_stream* get() { return &zlib_; }

 private:
  z_stream zlib_;
};

void Deflate(EngineStream* source, EngineStream* destination, int memoryLevel) {
  EngineContext* context = source->context;
  if (source->kind != kStreamMemory) RaiseError(context, err::kCosOther);
  Owned<uint8_t> buffer = NewScratchBlock(context, kFlateBufferSize);
  Deflater deflater(context, memoryLevel);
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

bool FlateStallsPiecewiseReader(EngineContext* context, const uint8_t* data, uint32_t size) {
  Owned<uint8_t> output = NewScratchBlock(context, kReaderOutputBuffer);
  Inflater inflater(context);
  z_stream* zlib = inflater.get();
  for (uint32_t offset = 0; offset < size; offset += kReaderInputPiece) {
    zlib->next_in = const_cast<Bytef*>(data + offset);
    zlib->avail_in = size - offset < kReaderInputPiece ? size - offset : kReaderInputPiece;
    for (;;) {
      zlib->next_out = output.get();
      zlib->avail_out = kReaderOutputBuffer;
      const int result = inflate(zlib, Z_SYNC_FLUSH);
      if (result == Z_STREAM_END) return false;
      // Z_BUF_ERROR: no progress was possible; anything else is not Flate
      // data this check has to judge.
      if (result != Z_OK) return result == Z_BUF_ERROR;
      if (zlib->avail_in == 0 && zlib->avail_out > 0) break;
    }
  }
  return true;  // the data ended before the Flate stream did
}

EngineStream* FlateEncode(EngineStream* source) {
  EngineContext* context = source->context;
  // Output under one buffer, or input in one piece, holding the stream's
  // end, cannot meet a piece boundary that way.
  const bool check = StreamGetSize(source) >= kReaderOutputBuffer;
  EngineStream* compressed = StreamNewMemory(context, 0);
  EngineTry(
      context,
      [&] {
        for (int memoryLevel : kMemoryLevels) {
          MemoryStreamReset(compressed, 0);
          Deflate(source, compressed, memoryLevel);
          if (!check || StreamGetSize(compressed) <= kReaderInputPiece) return;
          if (!FlateStallsPiecewiseReader(context, StreamGetBuffer(compressed),
                                          StreamGetSize(compressed))) {
            return;
          }
        }
      },
      [&] { StreamClose(compressed); });
  return compressed;
}

}  // namespace tavex
