// The predictor stage of Flate and LZW: PNG row filters (Predictor 10 and
// above, one tag byte per row) and TIFF horizontal differencing (Predictor 2).
#include <cstdlib>
#include <utility>

#include "engine/core/filters/filter_detail.h"

namespace tavex {
namespace {

constexpr int32_t kTiffPredictor = 2;
constexpr int32_t kFirstPngPredictor = 10;

// Methods of a PNG row: the row's tag plus 10.
enum PngMethod : int {
  kPngNone = 10,
  kPngSub = 11,
  kPngUp = 12,
  kPngAverage = 13,
  kPngPaeth = 14,
};

// Both row buffers carry two zero bytes past the row, so a sample of up to 16
// bits is always read through a whole 24-bit window.
constexpr uint64_t kRowSlack = 2;

uint8_t PaethChoice(int left, int up, int upLeft) {
  const int p = left + up - upLeft;
  const int pa = std::abs(p - left);
  const int pb = std::abs(p - up);
  const int pc = std::abs(p - upLeft);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(left);
  if (pb <= pc) return static_cast<uint8_t>(up);
  return static_cast<uint8_t>(upLeft);
}

uint8_t UndoPng(int method, uint8_t x, uint8_t left, uint8_t up, uint8_t upLeft) {
  switch (method) {
    case kPngSub:
      return static_cast<uint8_t>(x + left);
    case kPngUp:
      return static_cast<uint8_t>(x + up);
    case kPngAverage:
      return static_cast<uint8_t>(x + (left + up) / 2);
    case kPngPaeth:
      return static_cast<uint8_t>(x + PaethChoice(left, up, upLeft));
    default:
      return x;
  }
}

// Samples are packed most significant bit first; bits is 1..16.
uint32_t GetSample(const uint8_t* row, uint64_t index, uint32_t bits) {
  const uint64_t bit = index * bits;
  const uint8_t* p = row + bit / 8;
  const uint32_t window = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  return (window >> (24 - bit % 8 - bits)) & ((1u << bits) - 1);
}

void SetSample(uint8_t* row, uint64_t index, uint32_t bits, uint32_t value) {
  const uint64_t bit = index * bits;
  uint8_t* p = row + bit / 8;
  const uint32_t shift = static_cast<uint32_t>(24 - bit % 8 - bits);
  const uint32_t mask = ((1u << bits) - 1) << shift;
  uint32_t window = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  window = (window & ~mask) | ((value << shift) & mask);
  p[0] = static_cast<uint8_t>(window >> 16);
  p[1] = static_cast<uint8_t>(window >> 8);
  p[2] = static_cast<uint8_t>(window);
}

// Each sample adds the decoded sample one pixel (colors samples) earlier.
void UndoTiff(uint8_t* row, uint64_t samples, uint32_t colors, uint32_t bits) {
  if (bits == 8) {
    for (uint64_t i = colors; i < samples; ++i)
      row[i] = static_cast<uint8_t>(row[i] + row[i - colors]);
    return;
  }
  const uint32_t mask = (1u << bits) - 1;
  for (uint64_t i = colors; i < samples; ++i) {
    SetSample(row, i, bits, (GetSample(row, i, bits) + GetSample(row, i - colors, bits)) & mask);
  }
}

}  // namespace

void PredictorDecode(EngineContext* context, const FilterParams& params, uint64_t availableBytes,
                     ByteSource input, FilterOutput* output) {
  // Parameters come straight from the file: refuse what no real image has
  // before any size is derived from them.
  if (params.colors < 1 || params.columns < 1 || params.bitsPerComponent < 1 ||
      params.bitsPerComponent > 16) {
    RaiseError(context, output->code);
  }
  const uint32_t colors = static_cast<uint32_t>(params.colors);
  const uint32_t bits = static_cast<uint32_t>(params.bitsPerComponent);
  const uint64_t pixelBits = uint64_t{colors} * bits;  // below 2^35
  const uint64_t maxRowBytes = availableBytes < output->limit ? availableBytes : output->limit;
  // columns * pixelBits can pass 64 bits for hostile values, so the row
  // size is bounded by division before it is computed.
  if (uint64_t(params.columns) > maxRowBytes * 8 / pixelBits) RaiseError(context, output->code);
  const uint64_t samples = uint64_t(params.columns) * colors;
  const uint64_t rowBytes = (samples * bits + 7) / 8;  // at most maxRowBytes
  const uint64_t pixelBytes = (pixelBits + 7) / 8;     // at most rowBytes

  // Each buffer: pixelBytes zeros (the neighbours left of the first pixel),
  // the row, then the slack.
  const uint64_t bufferSize = pixelBytes + rowBytes + kRowSlack;
  Owned<uint8_t> previousBlock = NewScratchBlock(context, bufferSize);
  Owned<uint8_t> currentBlock = NewScratchBlock(context, bufferSize);
  uint8_t* previous = previousBlock.get();
  uint8_t* current = currentBlock.get();
  const int32_t predictor = params.predictor;

  for (;;) {
    int method = predictor;
    if (predictor >= kFirstPngPredictor) {
      const int tag = input.next(input.user);
      if (tag < 0) return;
      method = tag + kFirstPngPredictor;
    }
    uint8_t* row = current + pixelBytes;
    const uint8_t* up = previous + pixelBytes;
    for (uint64_t i = 0; i < rowBytes; ++i) {
      const int x = input.next(input.user);
      if (x < 0) return;  // an incomplete last row is dropped
      row[i] = UndoPng(method, static_cast<uint8_t>(x), current[i], up[i], previous[i]);
    }
    if (method == kTiffPredictor) UndoTiff(row, samples, colors, bits);
    FilterOutputWrite(output, row, static_cast<uint32_t>(rowBytes));
    std::swap(previous, current);
  }
}

}  // namespace tavex
