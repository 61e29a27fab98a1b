// Stream filters: decoding of FlateDecode (with PNG and TIFF predictors),
// LZWDecode, ASCIIHexDecode and ASCII85Decode between engine streams, and
// Flate compression of new stream data.
#pragma once

#include <zlib.h>

#include <cstdint>

#include "engine/core/base/atoms.h"
#include "engine/core/base/context.h"
#include "engine/core/base/stream.h"
#include "engine/core/objects/cos.h"

namespace tavex {

// Codes of the Cos object level that the filters raise.

// The most bytes one decoding step may produce. A few kilobytes of Flate or
// LZW data can describe gigabytes; past this size the data is treated as
// corrupt and the filter's own error is raised.
inline constexpr uint32_t kFilterOutputLimit = 1u << 30;

// Output chunk of the Flate coders, in bytes.
inline constexpr uint32_t kFlateBufferSize = 16384;

// The decode parameters of one filter step as a DecodeParms dictionary
// gives them; members keep these defaults for absent or non-integer values.
struct FilterParams {
  int32_t predictor = 1;
  int32_t colors = 1;
  int32_t columns = 1;
  int32_t bitsPerComponent = 8;
  int32_t earlyChange = 1;
};

// Decodes one filter step named by its atom ("FlateDecode" or "Fl",
// "LZWDecode" or "LZW", "ASCII85Decode" or "A85", "ASCIIHexDecode" or "AHx",
// and the pass-through "Crypt") from the whole source into the destination.
// Any other name raises 0x1001f. The source position is left where it was.
void FilterDecode(EngineContext* context, Atom name, const FilterParams& params,
                  EngineStream* source, EngineStream* destination);
// The same with the largest decoded size given, so that the bound can be
// exercised without gigabytes of output.
void FilterDecodeWithLimit(EngineContext* context, Atom name, const FilterParams& params,
                           EngineStream* source, EngineStream* destination, uint32_t outputLimit);
// Whether FilterDecode decodes the filter so named (Crypt included).
bool FilterIsDecoded(EngineContext* context, Atom name);

// The source must be a Memory stream holding data (else 0x10001).
void FilterFlateDecode(EngineStream* source, EngineStream* destination, int32_t predictor,
                       int32_t columns, int32_t colors, int32_t bitsPerComponent);
// EarlyChange 1 widens the codes one code early, 0 at 512, 1024 and 2048.
void FilterLzwDecode(EngineStream* source, EngineStream* destination, int32_t predictor,
                     int32_t columns, int32_t colors, int32_t bitsPerComponent,
                     int32_t earlyChange);
void FilterAsciiHexDecode(EngineStream* source, EngineStream* destination);
void FilterAscii85Decode(EngineStream* source, EngineStream* destination);

// Compresses the bytes of a Memory stream into a new Memory stream, positioned
// at its end; the caller closes it. The data is laid out so that a reader
// inflating it in pieces never stalls (FlateStallsPiecewiseReader).
EngineStream* FlateEncode(EngineStream* source);

// The engine's one Flate encoder, on plain bytes: zlib at the default level
// and the given memory level over size bytes at data, the output handed to
// sink in pieces of at most kFlateBufferSize bytes through chunk (that many
// bytes of scratch). The allocator fields of *zlib are the caller's; zlib is
// ended on every path, a raising sink included. Returns Z_STREAM_END, or the
// zlib result that failed. It raises nothing itself, so worker threads call
// it as well.
using FlateChunkSink = void (*)(void* user, const uint8_t* bytes, uint32_t count);
int FlateDeflateBytes(z_stream* zlib, const uint8_t* data, uint32_t size, int memoryLevel,
                      uint8_t* chunk, FlateChunkSink sink, void* user);

// The memory levels the encoders try in turn: zlib's default first, then
// others that lay the same data out in other bits, while the result is one
// a piecewise reader stalls on (FlateLayoutStalls). Two layouts that both
// meet a piece boundary so exactly are not to be expected; should they, the
// last one is kept, being valid Flate data all the same.
inline constexpr int kFlateMemoryLevels[] = {8, 9, 7};

// Whether a reader that feeds Flate data 10240 bytes at a time and takes
// the output 65536 bytes at a time, as qpdf does, meets a call with
// nothing to do before the stream's end (it warns of a damaged stream).
// Its memory comes from malloc and it raises nothing; without memory it
// answers false.
bool FlateStallsPiecewiseReader(const uint8_t* data, uint32_t size);
// The same for the compressed form of plainSize bytes, skipping the check
// where the stall cannot happen: output under one buffer, or input in one
// piece, holds the stream's end.
bool FlateLayoutStalls(uint32_t plainSize, const uint8_t* data, uint32_t size);

// The two halves of CosStreamFlateEncode. PutFlateFilter records FlateDecode
// in the stream's dictionary (first in a filter chain, with null parameters
// beside it); InstallFlateData takes ownership of the compressed data, puts
// its size under Length, sets the filtered flag and replaces the old data.
void PutFlateFilter(EngineContext* context, CosObject* object);
void InstallFlateData(CosObject* object, EngineStream* encoded);

// Inflates a Memory stream's data byte by byte. After a successful open the
// reader holds zlib and its buffer until FlateReaderClose, which may be
// called on every path (also after a failed open or twice).
struct FlateReader {
  EngineContext* context;
  z_stream zlib;
  EngineStream* source;
  uint8_t* buffer;  // kFlateBufferSize bytes of inflated data
  uint32_t position;
  uint32_t available;
  uint8_t end;
  uint8_t zlibOpen;
};

void FlateReaderOpen(EngineContext* context, FlateReader* reader, EngineStream* source);
// Refills the buffer; returns the number of bytes now available, 0 at the end.
uint32_t FlateReaderFill(FlateReader* reader);
// The next inflated byte 0..255, or -1 at the end of the data.
int FlateReaderGetc(FlateReader* reader);
void FlateReaderClose(FlateReader* reader);

}  // namespace tavex
