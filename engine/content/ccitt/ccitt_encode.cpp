// The CCITT Group 4 coder: each row coded against the row above it.
#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/content/ccitt/ccitt.h"
#include "engine/content/ccitt/ccitt_tables.h"
#include "engine/core/base/owned.h"
#include "engine/core/base/writers.h"

namespace tavex {
namespace {

// In the coder's rows 0 is white and 1 is black, as T.6 counts colours.
bool IsBlack(const uint8_t* row, uint32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// Length of the run of `black`-coloured pixels starting at bit start, never
// counting past end. Flipping the bytes of a black search makes both a
// search for zero bits; whole 32-bit words of the colour are skipped at once.
uint32_t FindSpan(const uint8_t* row, uint32_t start, uint32_t end, bool black) {
  if (start >= end) return 0;
  const uint8_t flip = black ? 0xFF : 0x00;
  uint32_t position = start;
  if (const uint32_t bit = position & 7; bit != 0) {
    const auto bits = static_cast<uint8_t>((row[position >> 3] ^ flip) << bit);
    const uint32_t run = std::min<uint32_t>(std::countl_zero(bits), 8 - bit);
    position += run;
    if (run < 8 - bit || position >= end) return std::min(position, end) - start;
  }
  const uint32_t sameWord = black ? 0xFFFFFFFFu : 0;
  while (end - position >= 32) {
    uint32_t word;
    std::memcpy(&word, row + (position >> 3), 4);
    if (word != sameWord) break;
    position += 32;
  }
  while (position < end) {
    const auto bits = static_cast<uint8_t>(row[position >> 3] ^ flip);
    position += std::countl_zero(bits);
    if (bits != 0) break;
  }
  return std::min(position, end) - start;
}

uint32_t FindZeroSpan(const uint8_t* row, uint32_t start, uint32_t end) {
  return FindSpan(row, start, end, false);
}

// Where the run of the colour found at x ends (the width at or past it).
uint32_t RunEnd(const uint8_t* row, uint32_t x, uint32_t width) {
  if (x >= width) return width;
  return x + FindSpan(row, x, width, IsBlack(row, x));
}

void PutCode(BitWriter& writer, const CcittCode& code) {
  BitWriterPut(&writer, code.value, code.length);
}

void PutSpan(BitWriter& writer, uint32_t run, const CcittCode* table) {
  while (run >= 2624) {
    PutCode(writer, table[kCcittLargestMakeUp]);
    run -= 2560;
  }
  if (run >= 64) {
    const CcittCode& makeUp = table[63 + run / 64];
    PutCode(writer, makeUp);
    run -= makeUp.run;
  }
  PutCode(writer, table[run]);
}

void EncodeRow(BitWriter& writer, const uint8_t* row, const uint8_t* reference, uint32_t width) {
  uint32_t a0 = 0;
  uint32_t a1 = FindZeroSpan(row, 0, width);
  uint32_t b1 = FindZeroSpan(reference, 0, width);
  for (;;) {
    const uint32_t b2 = RunEnd(reference, b1, width);
    if (b2 < a1) {
      PutCode(writer, kCcittPass);
      a0 = b2;
    } else if (const int64_t d = int64_t{a1} - b1; d >= -3 && d <= 3) {
      // VR codes when a1 lies right of b1, VL codes when left.
      PutCode(writer, kCcittVertical[d + 3]);
      a0 = a1;
    } else {
      const uint32_t a2 = RunEnd(row, a1, width);
      PutCode(writer, kCcittHorizontal);
      // a0 + a1 = 0 stands for the imaginary white pixel before the row.
      if (a0 + a1 == 0 || !IsBlack(row, a0)) {
        PutSpan(writer, a1 - a0, kCcittWhiteCodes);
        PutSpan(writer, a2 - a1, kCcittBlackCodes);
      } else {
        PutSpan(writer, a1 - a0, kCcittBlackCodes);
        PutSpan(writer, a2 - a1, kCcittWhiteCodes);
      }
      a0 = a2;
    }
    if (a0 >= width) return;
    const bool black = IsBlack(row, a0);
    a1 = a0 + FindSpan(row, a0, width, black);
    b1 = a0 + FindSpan(reference, a0, width, !black);
    b1 += FindSpan(reference, b1, width, black);
  }
}

}  // namespace

void CcittG4EncodeImage(const RasterImage* image, EngineStream* stream) {
  const uint32_t width = image->width;
  if (width == 0 || image->height == 0) return;
  EngineContext* context = stream->context;
  const size_t rowBytes = (size_t{width} + 7) / 8;
  Owned<uint8_t> firstRow{context, static_cast<uint8_t*>(EngineAlloc(context, rowBytes))};
  Owned<uint8_t> secondRow{context, static_cast<uint8_t*>(EngineAlloc(context, rowBytes))};
  // The two rows trade places after each row; the owners free both either way.
  uint8_t* current = firstRow.get();
  uint8_t* reference = secondRow.get();
  std::memset(reference, 0, rowBytes);
  BitWriter writer{stream, 0, 8};
  for (uint32_t y = 0; y < image->height; ++y) {
    const uint8_t* source = image->pixels + size_t{y} * image->rowBytes;
    for (size_t i = 0; i < rowBytes; ++i) current[i] = static_cast<uint8_t>(~source[i]);
    EncodeRow(writer, current, reference, width);
    std::swap(current, reference);
  }
  if (writer.freeBits != 8) StreamPutc(stream, writer.pending);
}

}  // namespace tavex
