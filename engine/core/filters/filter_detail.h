// What the filter files share: bounded output, the predictor stage and the
// bounded variants of the decoders.
#pragma once

#include <cstdint>

#include "engine/core/base/owned.h"
#include "engine/core/filters/filters_detail.h"

namespace tavex {

// The destination of one decoding step together with its size bound; going
// past the bound raises the filter's own code.
struct FilterOutput {
  EngineStream* destination;
  uint32_t written;
  uint32_t limit;
  ErrorCode code;
};

void FilterOutputWrite(FilterOutput* output, const void* bytes, uint32_t count);

// Where the predictor stage takes its bytes from: next returns 0..255, or -1
// at the end of the data.
struct ByteSource {
  int (*next)(void* user);
  void* user;
};

// Undoes the PNG (Predictor 10 and above) or TIFF (Predictor 2) prediction of
// rows read from input; any other Predictor except 1 copies whole rows.
// availableBytes is the most decoded data the input can deliver: a row size
// beyond it (or beyond the output bound) is refused with the output's code
// before anything is allocated.
void PredictorDecode(EngineContext* context, const FilterParams& params, uint64_t availableBytes,
                     ByteSource input, FilterOutput* output);

void FlateDecodeBounded(EngineStream* source, EngineStream* destination, const FilterParams& params,
                        uint32_t outputLimit);
void LzwDecodeBounded(EngineStream* source, EngineStream* destination, const FilterParams& params,
                      uint32_t outputLimit);
void AsciiHexDecodeBounded(EngineStream* source, EngineStream* destination, uint32_t outputLimit);
void Ascii85DecodeBounded(EngineStream* source, EngineStream* destination, uint32_t outputLimit);

// Makes zlib allocate through the context's callbacks; call before the
// stream's init.
void ZlibUseEngineMemory(EngineContext* context, z_stream* zlib);
// Readies *zlib (its allocator fields set by the caller) to inflate the
// size bytes at data, a PDF stream's Flate data: the zlib header is checked
// here and the deflate data behind it inflated raw, so inflate returns
// Z_STREAM_END at the final block's end. The Adler-32 after it is not read:
// some writers get it wrong, or leave it out, under whole, correct data,
// which other readers keep; data cut before the final block ends, or broken
// in a way the deflate format shows, still fails. Returns Z_OK, or a zlib
// error (Z_DATA_ERROR for a header zlib would refuse) with nothing to end.
// Raises nothing (workers call it too).
int InflateOpenForStream(z_stream* zlib, const uint8_t* data, uint32_t size);
// A zlib failure: 2 "Not Enough Memory" for Z_MEM_ERROR, else code.
[[noreturn]] void RaiseZlibError(EngineContext* context, int result, ErrorCode code);

// Zeroed scratch memory for a decoder. It raises "Not Enough Memory" when
// the block cannot be had, whatever the context's choice for other callers:
// decoding cannot go on without it.
Owned<uint8_t> NewScratchBlock(EngineContext* context, uint64_t size);

}  // namespace tavex
