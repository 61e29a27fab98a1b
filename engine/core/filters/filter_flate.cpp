// FlateDecode through zlib, whole or byte by byte for the predictor stage.
// zlib allocates through the engine's callbacks; every raise happens after
// zlib has returned, and every path ends the z_stream.
#include <cstring>

#include "engine/core/filters/filter_detail.h"

namespace tavex {
namespace {

// The most one input byte can inflate to: a 1-bit length code and a 1-bit
// distance code stand for 258 bytes.
constexpr uint64_t kMaxInflateRatio = 1032;

// What zlib puts before the deflate data: a method byte and a flag byte.
constexpr uint32_t kZlibHeaderSize = 2;

// A zlib header as zlib's own inflate takes it: method 8 (deflate) with a
// window of at most 32 KB, the pair a multiple of 31, and no preset
// dictionary, which no PDF stream can supply.
bool IsZlibHeader(const uint8_t* data, uint32_t size) {
  if (size < kZlibHeaderSize) return false;
  const unsigned method = data[0];
  const unsigned flags = data[1];
  constexpr unsigned kLargestWindow = 7;  // 2^(7 + 8) bytes
  constexpr unsigned kPresetDictionary = 0x20;
  return (method & 0x0f) == Z_DEFLATED && (method >> 4) <= kLargestWindow &&
         (method * 256 + flags) % 31 == 0 && (flags & kPresetDictionary) == 0;
}

// The source's data in one piece; a stream that is not in memory or holds
// nothing has no Flate data.
const uint8_t* FlateInput(EngineStream* source, uint32_t* size) {
  const uint8_t* data = StreamGetBuffer(source);
  *size = StreamGetSize(source);
  if (!data || *size == 0) RaiseError(source->context, err::kCosOther);
  return data;
}

class Inflater {
 public:
  Inflater(EngineContext* context, const uint8_t* data, uint32_t size) {
    std::memset(&zlib_, 0, sizeof zlib_);
    ZlibUseEngineMemory(context, &zlib_);
    const int result = InflateOpenForStream(&zlib_, data, size);
    if (result != Z_OK) RaiseZlibError(context, result, err::kFlate);
  }
  ~Inflater() { inflateEnd(&zlib_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  z_stream* get() { return &zlib_; }

 private:
  z_stream zlib_;
};

class FlateReaderGuard {
 public:
  explicit FlateReaderGuard(FlateReader* reader) : reader_(reader) {}
  ~FlateReaderGuard() { FlateReaderClose(reader_); }
  FlateReaderGuard(const FlateReaderGuard&) = delete;
  FlateReaderGuard& operator=(const FlateReaderGuard&) = delete;

 private:
  FlateReader* reader_;
};

int NextInflatedByte(void* reader) { return FlateReaderGetc(static_cast<FlateReader*>(reader)); }

void InflateWhole(EngineStream* source, FilterOutput* output) {
  EngineContext* context = source->context;
  uint32_t size = 0;
  const uint8_t* data = FlateInput(source, &size);
  Owned<uint8_t> buffer = NewScratchBlock(context, kFlateBufferSize);
  Inflater inflater(context, data, size);
  z_stream* zlib = inflater.get();
  for (;;) {
    zlib->next_out = buffer.get();
    zlib->avail_out = kFlateBufferSize;
    // Input running out before the final block's end shows as Z_BUF_ERROR.
    const int result = inflate(zlib, Z_NO_FLUSH);
    if (result != Z_OK && result != Z_STREAM_END) RaiseZlibError(context, result, err::kFlate);
    FilterOutputWrite(output, buffer.get(), kFlateBufferSize - zlib->avail_out);
    if (result == Z_STREAM_END) return;
  }
}

}  // namespace

int InflateOpenForStream(z_stream* zlib, const uint8_t* data, uint32_t size) {
  if (!IsZlibHeader(data, size)) return Z_DATA_ERROR;
  // Without its wrapper inflate ends at the final block's end and never
  // waits for the trailer; the window is the largest a header may ask for.
  const int result = inflateInit2(zlib, -MAX_WBITS);
  if (result != Z_OK) return result;
  zlib->next_in = const_cast<Bytef*>(data + kZlibHeaderSize);
  zlib->avail_in = size - kZlibHeaderSize;
  return Z_OK;
}

void FlateReaderOpen(EngineContext* context, FlateReader* reader, EngineStream* source) {
  std::memset(reader, 0, sizeof *reader);
  reader->context = context;
  reader->source = source;
  uint32_t size = 0;
  const uint8_t* data = FlateInput(source, &size);
  reader->buffer = static_cast<uint8_t*>(EngineAlloc(context, kFlateBufferSize));
  if (!reader->buffer) RaiseError(context, err::kNotEnoughMemory);
  ZlibUseEngineMemory(context, &reader->zlib);
  const int result = InflateOpenForStream(&reader->zlib, data, size);
  if (result != Z_OK) {
    FlateReaderClose(reader);
    RaiseZlibError(context, result, err::kFlate);
  }
  reader->zlibOpen = 1;
}

uint32_t FlateReaderFill(FlateReader* reader) {
  reader->position = 0;
  reader->available = 0;
  z_stream* zlib = &reader->zlib;
  while (reader->available == 0 && !reader->end) {
    zlib->next_out = reader->buffer;
    zlib->avail_out = kFlateBufferSize;
    const int result = inflate(zlib, Z_NO_FLUSH);
    if (result != Z_OK && result != Z_STREAM_END) {
      RaiseZlibError(reader->context, result, err::kFlate);
    }
    reader->available = kFlateBufferSize - zlib->avail_out;
    if (result == Z_STREAM_END) reader->end = 1;
  }
  return reader->available;
}

int FlateReaderGetc(FlateReader* reader) {
  if (reader->position == reader->available) {
    if (reader->end || FlateReaderFill(reader) == 0) return -1;
  }
  return reader->buffer[reader->position++];
}

void FlateReaderClose(FlateReader* reader) {
  if (reader->zlibOpen) inflateEnd(&reader->zlib);
  reader->zlibOpen = 0;
  EngineFree(reader->context, reader->buffer);
  reader->buffer = nullptr;
  reader->position = 0;
  reader->available = 0;
}

void FlateDecodeBounded(EngineStream* source, EngineStream* destination, const FilterParams& params,
                        uint32_t outputLimit) {
  FilterOutput output{destination, 0, outputLimit, err::kFlate};
  if (params.predictor == 1) {
    InflateWhole(source, &output);
    return;
  }
  FlateReader reader;
  FlateReaderOpen(source->context, &reader, source);
  FlateReaderGuard guard(&reader);
  const uint64_t available = uint64_t{StreamGetSize(source)} * kMaxInflateRatio;
  PredictorDecode(source->context, params, available, ByteSource{NextInflatedByte, &reader},
                  &output);
}

void FilterFlateDecode(EngineStream* source, EngineStream* destination, int32_t predictor,
                       int32_t columns, int32_t colors, int32_t bitsPerComponent) {
  FilterParams params;
  params.predictor = predictor;
  params.columns = columns;
  params.colors = colors;
  params.bitsPerComponent = bitsPerComponent;
  FlateDecodeBounded(source, destination, params, kFilterOutputLimit);
}

}  // namespace tavex
