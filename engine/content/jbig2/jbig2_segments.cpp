// The three segments of the embedded JBIG2 stream (T.88 sequential
// organisation, no file header): page information, a Huffman-coded symbol
// dictionary and an immediate text region with a symbol ID table of its own.
#include <algorithm>

#include "engine/content/ccitt/ccitt.h"
#include "engine/content/jbig2/jbig2_encoder.h"
#include "engine/content/jbig2/jbig2_huffman.h"
#include "engine/content/jbig2/jbig2_tables.h"
#include "engine/core/base/owned.h"
#include "engine/core/base/writers.h"

namespace tavex {
namespace {

constexpr uint32_t kPageSegment = 1;
constexpr uint32_t kDictionarySegment = 2;
constexpr uint32_t kTextRegionSegment = 3;
constexpr uint8_t kPageInformationType = 48;
constexpr uint8_t kSymbolDictionaryType = 0;
constexpr uint8_t kImmediateTextRegionType = 6;
constexpr uint32_t kPageInformationLength = 19;

// SDHUFF 1, SDHUFFDH table B.4, SDHUFFDW table B.2 (the symbols come in
// order of width, so no delta is negative), BMSIZE and aggregate tables
// B.1, no refinement.
constexpr uint32_t kDictionaryFlags = 0x0001;
// SBHUFF 1, strips of 4 rows, reference corner top-left, OR combination,
// SBDSOFFSET 3.
constexpr uint32_t kTextRegionFlags = 0x0C19;
constexpr uint32_t kStripRows = 4;
constexpr uint32_t kStripRowBits = 2;
constexpr int64_t kDsOffset = 3;
// First S table B.6, S delta table B.8, strip delta table B.12.
constexpr uint32_t kTextRegionHuffmanFlags = 0x0010;

// A height class's collective bitmap is kept at most this wide; more
// symbols go into further classes.
constexpr uint32_t kMaxClassWidth = 65535;

// Memory streams grow to exactly the size written, so a segment built byte
// by byte would be copied over and over; room is made ahead, doubling.
void ReserveAhead(EngineStream* stream, uint64_t bytes) {
  const uint64_t needed = uint64_t{StreamGetSize(stream)} + bytes;
  if (needed <= stream->memory.capacity) return;
  const uint64_t capacity = std::max<uint64_t>(needed, uint64_t{stream->memory.capacity} * 2);
  MemoryStreamSetCapacity(stream, static_cast<uint32_t>(std::min<uint64_t>(capacity, UINT32_MAX)));
}

// Room for any one value a table codes: a 32-bit offset and its prefix.
constexpr uint32_t kMaxCodedValueBytes = 8;

void PadToByte(BitWriter* bits) {
  if (bits->freeBits == 8) return;
  StreamPutc(bits->stream, bits->pending);
  bits->pending = 0;
  bits->freeBits = 8;
}

void WriteSegmentHeader(EngineStream* output, uint32_t number, uint8_t type, uint8_t referredTo,
                        const uint8_t* referredNumbers, uint32_t dataLength) {
  StreamWriteBigEndian(output, number, 4);
  StreamPutc(output, type);
  StreamPutc(output, referredTo);
  for (uint32_t i = 0; i < static_cast<uint32_t>(referredTo >> 5); ++i) {
    StreamPutc(output, referredNumbers[i]);
  }
  StreamPutc(output, 1);  // page association
  StreamWriteBigEndian(output, dataLength, 4);
}

// The segment's data was assembled in memory so its length can go first.
void WriteSegment(EngineStream* output, uint32_t number, uint8_t type, uint8_t referredTo,
                  const uint8_t* referredNumbers, EngineStream* data) {
  WriteSegmentHeader(output, number, type, referredTo, referredNumbers, StreamGetSize(data));
  StreamWrite(output, StreamGetBuffer(data), StreamGetSize(data));
}

void WritePageInformation(EngineStream* output, const Jbig2Encoder* encoder) {
  WriteSegmentHeader(output, kPageSegment, kPageInformationType, 0, nullptr,
                     kPageInformationLength);
  StreamWriteBigEndian(output, encoder->pageWidth, 4);
  StreamWriteBigEndian(output, encoder->pageHeight, 4);
  // Resolutions unknown, white default pixel with OR combination, no
  // striping.
  for (uint32_t i = 0; i < 11; ++i) StreamPutc(output, 0);
}

// The symbols [first, end) of one height class side by side, each at the
// sum of the widths before it, MMR coded (T.6, the CCITT Group 4 coder)
// after its byte size.
void WriteCollectiveBitmap(EngineContext* context, BitWriter* bits, const Jbig2Symbol* symbols,
                           uint32_t first, uint32_t end, uint32_t totalWidth, uint32_t height) {
  Jbig2Bitmap* collective = Jbig2BitmapNew(context, totalWidth, height);
  EngineStream* mmr = nullptr;
  EngineFinally(
      context,
      [&] {
        uint32_t x = 0;
        for (uint32_t i = first; i < end; ++i) {
          Jbig2BlitAnd(symbols[i].bitmap, collective, 0, 0, x, 0, symbols[i].width,
                       symbols[i].height);
          x += symbols[i].width;
        }
        // The raw size (up to 16 MiB) is room enough for all but the
        // noisiest bitmaps.
        const uint64_t rawSize = uint64_t{collective->rowBytes} * height;
        mmr = StreamNewMemory(context, static_cast<uint32_t>(std::min<uint64_t>(rawSize, 1u << 24)));
        const RasterImage image{context, totalWidth, height, collective->rowBytes,
                                1,       1,          collective->pixels};
        CcittG4EncodeImage(&image, mmr);
        const uint32_t size = StreamGetSize(mmr);
        ReserveAhead(bits->stream, uint64_t{size} + kMaxCodedValueBytes);
        Jbig2PutValue(bits, Jbig2Table::kB1, size);
        PadToByte(bits);
        StreamWrite(bits->stream, StreamGetBuffer(mmr), size);
      },
      [&] {
        StreamClose(mmr);
        Jbig2BitmapFree(context, collective);
      });
}

// Height classes in symbol order (by width), each at most kMaxClassWidth wide (a wider
// symbol alone in its class). The first class is as tall as the tallest
// symbol and each further one a row taller, so every height delta is
// positive; shorter symbols carry white rows below them, which the text
// region's top-left placement leaves unseen.
void WriteSymbolDictionary(Jbig2Encoder* encoder, EngineStream* output) {
  EngineContext* context = encoder->context;
  Owned<EngineStream> data{StreamNewMemory(context, 0)};
  StreamWriteBigEndian(data.get(), kDictionaryFlags, 2);
  StreamWriteBigEndian(data.get(), encoder->symbolCount, 4);  // exported
  StreamWriteBigEndian(data.get(), encoder->symbolCount, 4);  // new
  BitWriter bits{data.get(), 0, 8};
  uint32_t classHeight = 0;
  for (uint32_t first = 0; first < encoder->symbolCount;) {
    uint32_t end = first;
    uint64_t totalWidth = 0;
    while (end < encoder->symbolCount &&
           (end == first || totalWidth + encoder->symbols[end].width <= kMaxClassWidth)) {
      totalWidth += encoder->symbols[end++].width;
    }
    const uint32_t height = first == 0 ? encoder->tallestSymbol : classHeight + 1;
    Jbig2PutValue(&bits, Jbig2Table::kB4, int64_t{height} - classHeight);
    classHeight = height;
    int64_t previousWidth = 0;
    ReserveAhead(data.get(), uint64_t{end - first + 2} * kMaxCodedValueBytes);
    for (uint32_t i = first; i < end; ++i) {
      Jbig2PutValue(&bits, Jbig2Table::kB2, int64_t{encoder->symbols[i].width} - previousWidth);
      previousWidth = encoder->symbols[i].width;
    }
    Jbig2PutOob(&bits, Jbig2Table::kB2);
    WriteCollectiveBitmap(context, &bits, encoder->symbols, first, end,
                          static_cast<uint32_t>(totalWidth), height);
    first = end;
  }
  // Export flags as run lengths: none skipped, then every symbol.
  Jbig2PutValue(&bits, Jbig2Table::kB1, 0);
  Jbig2PutValue(&bits, Jbig2Table::kB1, encoder->symbolCount);
  PadToByte(&bits);
  WriteSegment(output, kDictionarySegment, kSymbolDictionaryType, 0x01, nullptr, data.get());
}

// One item of the run-coded symbol code lengths: a run code and the extra
// bits of the repeat codes.
struct RunItem {
  uint8_t runCode;
  uint8_t extraBits;
  uint8_t extraValue;
};

constexpr uint8_t kRepeatPrevious = 32;  // 3-6 more of the previous length
constexpr uint8_t kShortZeroRun = 33;    // 3-10 zero lengths
constexpr uint8_t kLongZeroRun = 34;     // 11-138 zero lengths

// Runs of equal lengths (T.88 7.4.3.1.7), in symbol order; returns the
// number of items, at most the number of lengths.
uint32_t RunCodeLengths(const uint8_t* lengths, uint32_t count, RunItem* items) {
  uint32_t itemCount = 0;
  for (uint32_t start = 0; start < count;) {
    const uint8_t length = lengths[start];
    uint32_t run = 1;
    while (start + run < count && lengths[start + run] == length) ++run;
    start += run;
    if (length == 0) {
      for (; run >= 11; run -= std::min<uint32_t>(run, 138)) {
        items[itemCount++] = RunItem{kLongZeroRun, 7, static_cast<uint8_t>(std::min<uint32_t>(run, 138) - 11)};
      }
      if (run >= 3) {
        items[itemCount++] = RunItem{kShortZeroRun, 3, static_cast<uint8_t>(run - 3)};
      } else {
        for (; run > 0; --run) items[itemCount++] = RunItem{0, 0, 0};
      }
      continue;
    }
    for (; run >= 8; run -= 7) {
      items[itemCount++] = RunItem{length, 0, 0};
      items[itemCount++] = RunItem{kRepeatPrevious, 2, 3};
    }
    if (run >= 4) {
      items[itemCount++] = RunItem{length, 0, 0};
      items[itemCount++] = RunItem{kRepeatPrevious, 2, static_cast<uint8_t>(run - 4)};
    } else {
      for (; run > 0; --run) items[itemCount++] = RunItem{length, 0, 0};
    }
  }
  return itemCount;
}

// The symbol ID Huffman table of the text region: Huffman code lengths
// from the symbols' frequencies, run coded with run codes that are Huffman
// coded in turn. Stores each symbol's code.
void WriteSymbolIdTable(Jbig2Encoder* encoder, BitWriter* bits) {
  EngineContext* context = encoder->context;
  const uint32_t count = encoder->symbolCount;
  const size_t scratchSize = size_t{count} * (sizeof(uint32_t) * 2 + 1 + sizeof(RunItem));
  Owned<uint8_t> scratch{context, static_cast<uint8_t*>(EngineAlloc(context, scratchSize))};
  auto* frequencies = reinterpret_cast<uint32_t*>(scratch.get());
  auto* codes = frequencies + count;
  auto* items = reinterpret_cast<RunItem*>(codes + count);
  auto* lengths = reinterpret_cast<uint8_t*>(items + count);

  for (uint32_t i = 0; i < count; ++i) frequencies[i] = encoder->symbols[i].frequency;
  Jbig2CodeLengths(context, frequencies, count, kJbig2MaxSymbolCodeLength, lengths);
  Jbig2AssignCodes(lengths, count, codes);
  for (uint32_t i = 0; i < count; ++i) {
    encoder->symbols[i].code = codes[i];
    encoder->symbols[i].codeLength = lengths[i];
  }

  const uint32_t itemCount = RunCodeLengths(lengths, count, items);
  uint32_t runFrequencies[kJbig2RunCodeCount] = {};
  for (uint32_t i = 0; i < itemCount; ++i) runFrequencies[items[i].runCode]++;
  uint8_t runLengths[kJbig2RunCodeCount];
  uint32_t runCodes[kJbig2RunCodeCount];
  Jbig2CodeLengths(context, runFrequencies, kJbig2RunCodeCount, kJbig2MaxRunCodeLength, runLengths);
  Jbig2AssignCodes(runLengths, kJbig2RunCodeCount, runCodes);
  // Each item is a run code of at most 15 bits and at most 7 extra bits.
  ReserveAhead(bits->stream, kJbig2RunCodeCount / 2 + uint64_t{itemCount} * 3 + 1);
  for (uint32_t i = 0; i < kJbig2RunCodeCount; ++i) BitWriterPut(bits, runLengths[i], 4);
  for (uint32_t i = 0; i < itemCount; ++i) {
    const RunItem& item = items[i];
    BitWriterPut(bits, runCodes[item.runCode], runLengths[item.runCode]);
    if (item.extraBits != 0) BitWriterPut(bits, item.extraValue, item.extraBits);
  }
  PadToByte(bits);
}

// The instances in strips of 4 rows (T.88 6.4.5 with a top-left reference
// corner). Instances come in the order their components were found, so
// their tops never decrease and each strip is one run of them.
void WriteInstances(const Jbig2Encoder* encoder, BitWriter* bits) {
  int64_t stripT = -int64_t{kStripRows};
  Jbig2PutValue(bits, Jbig2Table::kB12, 1);  // the initial strip value
  int64_t firstS = 0;
  for (uint32_t i = 0; i < encoder->instanceCount;) {
    const Jbig2Instance& head = encoder->instances[i];
    ReserveAhead(bits->stream, 4 * kMaxCodedValueBytes);
    const int64_t stripDelta = (int64_t{head.y} - stripT) / kStripRows;
    stripT += kStripRows * stripDelta;
    Jbig2PutValue(bits, Jbig2Table::kB12, stripDelta);
    Jbig2PutValue(bits, Jbig2Table::kB6, int64_t{head.x} - firstS);
    firstS = head.x;
    int64_t currentS = head.x;
    for (bool first = true;
         i < encoder->instanceCount && encoder->instances[i].y < stripT + kStripRows;
         ++i, first = false) {
      const Jbig2Instance& instance = encoder->instances[i];
      const Jbig2Symbol& symbol = encoder->symbols[instance.symbolIndex];
      ReserveAhead(bits->stream, 2 * kMaxCodedValueBytes);
      if (!first) Jbig2PutValue(bits, Jbig2Table::kB8, int64_t{instance.x} - currentS - kDsOffset);
      BitWriterPut(bits, static_cast<uint32_t>(instance.y - stripT), kStripRowBits);
      BitWriterPut(bits, symbol.code, symbol.codeLength);
      currentS = int64_t{instance.x} + symbol.width - 1;
    }
    Jbig2PutOob(bits, Jbig2Table::kB8);
  }
  PadToByte(bits);
}

void WriteTextRegion(Jbig2Encoder* encoder, EngineStream* output) {
  Owned<EngineStream> data{StreamNewMemory(encoder->context, 0)};
  // Region segment information: the whole page at (0, 0), OR combination.
  StreamWriteBigEndian(data.get(), encoder->pageWidth, 4);
  StreamWriteBigEndian(data.get(), encoder->pageHeight, 4);
  StreamWriteBigEndian(data.get(), 0, 4);
  StreamWriteBigEndian(data.get(), 0, 4);
  StreamPutc(data.get(), 0);
  StreamWriteBigEndian(data.get(), kTextRegionFlags, 2);
  StreamWriteBigEndian(data.get(), kTextRegionHuffmanFlags, 2);
  StreamWriteBigEndian(data.get(), encoder->instanceCount, 4);
  BitWriter bits{data.get(), 0, 8};
  WriteSymbolIdTable(encoder, &bits);
  WriteInstances(encoder, &bits);
  const uint8_t referred[1] = {kDictionarySegment};
  WriteSegment(output, kTextRegionSegment, kImmediateTextRegionType, 0x20, referred, data.get());
}

}  // namespace

void Jbig2WriteSegments(Jbig2Encoder* encoder, EngineStream* output) {
  WritePageInformation(output, encoder);
  if (encoder->symbolCount == 0) return;
  WriteSymbolDictionary(encoder, output);
  WriteTextRegion(encoder, output);
}

}  // namespace tavex
