// The encoder's 1-bit pictures: allocation, pixel reads, copying black
// pixels between pictures and erasing rectangles.
#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/content/jbig2/jbig2_encoder.h"

namespace tavex {
namespace {

// The 8 pixels that start at bit offset x of a row, bits past the width
// white.
uint8_t ReadEightPixels(const uint8_t* row, uint32_t rowBytes, uint32_t width, uint32_t x) {
  // Bit x of a row sits in byte x / 8, counted from its most significant bit.
  const uint32_t index = x / 8;
  const uint32_t shift = x % 8;
  uint32_t bits = static_cast<uint32_t>(row[index]) << shift;
  // With a nonzero shift, the group also takes the high bits of the next byte, or white (1 bits)
  // when the row has no next byte.
  if (shift != 0) bits |= index + 1 < rowBytes ? row[index + 1] >> (8 - shift) : 0xFFu >> (8 - shift);
  // Sets the bits past the width to 1: for width 10 and x 4, 0xFF >> 6 whitens the last two of the
  // eight.
  if (width - x < 8) bits |= 0xFFu >> (width - x);
  return static_cast<uint8_t>(bits);
}

// ANDs 8 pixels into a row at bit offset x; 1 bits change nothing, so bits
// that fall past the row's last byte are simply dropped.
void AndEightPixels(uint8_t* row, uint32_t rowBytes, uint32_t x, uint8_t bits) {
  const uint32_t index = x / 8;
  const uint32_t shift = x % 8;
  // The mask keeps the first shift bits of the byte, which lie before x: for shift 3, ~(0xFF >> 3)
  // holds the top three bits as they are.
  row[index] &= static_cast<uint8_t>((bits >> shift) | ~(0xFFu >> shift));
  if (shift != 0 && index + 1 < rowBytes) {
    // The low shift bits of the group land in the top of the next byte; its other bits are kept by
    // 0xFF >> shift.
    row[index + 1] &= static_cast<uint8_t>((bits << (8 - shift)) | (0xFFu >> shift));
  }
}

}  // namespace

Jbig2Bitmap* Jbig2BitmapNew(EngineContext* context, uint32_t width, uint32_t height) {
  auto* bitmap = static_cast<Jbig2Bitmap*>(EngineAlloc(context, sizeof(Jbig2Bitmap)));
  bitmap->width = width;
  bitmap->height = height;
  bitmap->rowBytes = static_cast<uint32_t>((uint64_t{width} + 7) / 8);
  bitmap->pixels = nullptr;
  const uint64_t size = uint64_t{bitmap->rowBytes} * height;
  // A picture with no width or height has null pixels.
  if (size == 0) return bitmap;
  EngineTry(
      context, [&] { bitmap->pixels = static_cast<uint8_t*>(EngineAlloc(context, size)); },
      [&] { EngineFree(context, bitmap); });
  // A new picture starts all white, since a 0 bit is black.
  std::memset(bitmap->pixels, 0xFF, size);
  return bitmap;
}

void Jbig2BitmapFree(EngineContext* context, Jbig2Bitmap* bitmap) {
  if (!bitmap) return;
  EngineFree(context, bitmap->pixels);
  EngineFree(context, bitmap);
}

uint8_t* Jbig2BitmapRow(const Jbig2Bitmap* bitmap, uint32_t y) {
  return bitmap->pixels + size_t{y} * bitmap->rowBytes;
}

int Jbig2PixelIsBlack(const Jbig2Bitmap* bitmap, int64_t x, int64_t y) {
  // Positions outside the picture count as white, which lets the component walk step beyond the
  // edges.
  if (x < 0 || y < 0 || x >= bitmap->width || y >= bitmap->height) return 0;
  const uint8_t byte = Jbig2BitmapRow(bitmap, static_cast<uint32_t>(y))[x / 8];
  return ((byte >> (7 - x % 8)) & 1) == 0;
}

void Jbig2BlitAnd(const Jbig2Bitmap* source, Jbig2Bitmap* destination, uint32_t sourceX,
                  uint32_t sourceY, uint32_t destinationX, uint32_t destinationY, uint32_t width,
                  uint32_t height) {
  for (uint32_t row = 0; row < height; ++row) {
    const uint8_t* from = Jbig2BitmapRow(source, sourceY + row);
    uint8_t* to = Jbig2BitmapRow(destination, destinationY + row);
    for (uint32_t x = 0; x < width; x += 8) {
      uint8_t bits = ReadEightPixels(from, source->rowBytes, source->width, sourceX + x);
      const uint32_t count = std::min<uint32_t>(8, width - x);
      // Bits past width are forced to 1, so a short last group leaves destination pixels beyond it
      // alone: with 2 pixels left, 0xFF >> 2 makes the low six bits white.
      bits |= static_cast<uint8_t>(0xFFu >> count);
      AndEightPixels(to, destination->rowBytes, destinationX + x, bits);
    }
  }
}

void Jbig2EraseRect(Jbig2Bitmap* bitmap, const Jbig2Box& box) {
  const uint32_t first = box.left / 8;
  const uint32_t last = box.right / 8;
  const auto firstMask = static_cast<uint8_t>(0xFFu >> (box.left % 8));
  // The box is inclusive: for left 3 and right 12, byte 0 gets 0x1F and byte 1 gets 0xF8.
  const auto lastMask = static_cast<uint8_t>(0xFFu << (7 - box.right % 8));
  for (uint32_t y = box.top; y <= box.bottom; ++y) {
    uint8_t* row = Jbig2BitmapRow(bitmap, y);
    if (first == last) {
      row[first] |= firstMask & lastMask;
      continue;
    }
    row[first] |= firstMask;
    std::memset(row + first + 1, 0xFF, last - first - 1);
    row[last] |= lastMask;
  }
}

uint32_t Jbig2CountBlack(const Jbig2Bitmap* bitmap) {
  const size_t size = size_t{bitmap->rowBytes} * bitmap->height;
  uint32_t count = 0;
  // Each 0 bit counts, so padding bits past the width must be white or they would be counted as
  // black.
  for (size_t i = 0; i < size; ++i) count += std::popcount(static_cast<uint8_t>(~bitmap->pixels[i]));
  return count;
}

}  // namespace tavex
