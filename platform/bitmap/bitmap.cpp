// Device-independent bitmaps in memory and their conversion to 24 bits.
#include "platform/bitmap/bitmap.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace vantrel {
namespace {

// The largest pixel buffer a bitmap may hold; sizes beyond it are refused
// rather than handed to the allocator.
constexpr uint64_t kMaxBitmapBytes = uint64_t{1} << 32;

// Only depths of 8 bits or less get a palette of 2^depth grays, entry i being i*255/(count-1): 1
// bit gives 0 and 255, 4 bits give steps of 17, so entry 5 is 85. Deeper bitmaps keep paletteCount
// at 0 from calloc.
void SetDefaultPalette(Bitmap* bitmap) {
  if (bitmap->bitsPerPixel > 8) return;
  const uint32_t count = 1u << bitmap->bitsPerPixel;
  bitmap->paletteCount = count;
  for (uint32_t i = 0; i < count; ++i) {
    const auto level = static_cast<uint8_t>(i * 255 / (count - 1));
    bitmap->palette[i] = BitmapColor{level, level, level, 0};
  }
}

// 24-bit pixels are read byte by byte in ColorAt and need no masks.
void SetDefaultMasks(Bitmap* bitmap) {
  if (bitmap->bitsPerPixel == 16) {
    bitmap->redMask = 0x7C00;
    bitmap->greenMask = 0x03E0;
    bitmap->blueMask = 0x001F;
  } else if (bitmap->bitsPerPixel == 32) {
    bitmap->redMask = 0x00FF0000;
    bitmap->greenMask = 0x0000FF00;
    bitmap->blueMask = 0x000000FF;
  }
}

// The leftmost pixel sits in the high bits: at 1 bit, x=10 is byte 1 shifted right by 5; at 4 bits
// an even x takes the high nibble.
uint32_t PaletteIndex(const uint8_t* row, uint32_t x, uint16_t bitsPerPixel) {
  switch (bitsPerPixel) {
    case 1:
      return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4:
      return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
    default:
      return row[x];
  }
}

BitmapColor ColorAt(const Bitmap* bitmap, const uint8_t* row, uint32_t x) {
  switch (bitmap->bitsPerPixel) {
    case 16: {
      // Pixels are stored little-endian, low byte first.
      const uint32_t pixel = row[2 * x] | (row[2 * x + 1] << 8);
      return BitmapColor{BitmapMaskChannel(pixel, bitmap->blueMask),
                         BitmapMaskChannel(pixel, bitmap->greenMask),
                         BitmapMaskChannel(pixel, bitmap->redMask), 0};
    }
    case 24:
      // A 24-bit pixel is already stored blue, green, red, the order of BitmapColor.
      return BitmapColor{row[3 * x], row[3 * x + 1], row[3 * x + 2], 0};
    case 32: {
      const uint8_t* p = row + 4 * x;
      // The top byte is widened before its shift; as an int, a value of 128 or more shifted by 24
      // would not fit.
      const uint32_t pixel = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24);
      return BitmapColor{BitmapMaskChannel(pixel, bitmap->blueMask),
                         BitmapMaskChannel(pixel, bitmap->greenMask),
                         BitmapMaskChannel(pixel, bitmap->redMask), 0};
    }
    default: {
      const uint32_t index = PaletteIndex(row, x, bitmap->bitsPerPixel);
      // GDI shows indices beyond the palette as black.
      if (index >= bitmap->paletteCount) return BitmapColor{0, 0, 0, 0};
      return bitmap->palette[index];
    }
  }
}

}  // namespace

bool BitmapIsKnownDepth(uint32_t bitsPerPixel) {
  switch (bitsPerPixel) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      return true;
    default:
      return false;
  }
}

uint64_t BitmapStride(uint32_t width, uint32_t bitsPerPixel) {
  // Example: width 10 at 24 bits is 240 bits, (240+31)/32 = 8 words, 32 bytes: 30 bytes of pixels
  // and 2 of padding.
  return (uint64_t{width} * bitsPerPixel + 31) / 32 * 4;
}

Bitmap* BitmapCreate(int32_t width, int32_t height, uint16_t bitsPerPixel) {
  if (width <= 0 || height == 0 || height == std::numeric_limits<int32_t>::min()) return nullptr;
  if (!BitmapIsKnownDepth(bitsPerPixel)) return nullptr;
  const uint64_t stride = BitmapStride(static_cast<uint32_t>(width), bitsPerPixel);
  // Computed in 64 bits, as is the product below, so a large row count cannot wrap before the size
  // checks.
  const uint64_t rows = static_cast<uint64_t>(height < 0 ? -int64_t{height} : height);
  // The stride must also fit the 32-bit stride field.
  if (stride * rows > kMaxBitmapBytes || stride > std::numeric_limits<uint32_t>::max()) {
    return nullptr;
  }
  // calloc clears masks, palette and paletteCount before the defaults are set.
  auto* bitmap = static_cast<Bitmap*>(std::calloc(1, sizeof(Bitmap)));
  if (!bitmap) return nullptr;
  // The pixel buffer is zeroed too, giving the cleared bitmap BitmapCreate promises.
  bitmap->bits = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(stride * rows), 1));
  if (!bitmap->bits) {
    std::free(bitmap);
    return nullptr;
  }
  bitmap->width = width;
  bitmap->height = height;
  bitmap->bitsPerPixel = bitsPerPixel;
  bitmap->stride = static_cast<uint32_t>(stride);
  SetDefaultPalette(bitmap);
  SetDefaultMasks(bitmap);
  return bitmap;
}

void BitmapFree(Bitmap* bitmap) {
  if (!bitmap) return;
  std::free(bitmap->bits);
  std::free(bitmap);
}

uint32_t BitmapAbsoluteHeight(const Bitmap* bitmap) {
  return static_cast<uint32_t>(bitmap->height < 0 ? -int64_t{bitmap->height} : bitmap->height);
}

uint8_t* BitmapRow(const Bitmap* bitmap, uint32_t y) {
  // A positive height stores rows bottom-up: with height 4, y=0 is stored row 3.
  const uint32_t stored = bitmap->height < 0 ? y : BitmapAbsoluteHeight(bitmap) - 1 - y;
  return bitmap->bits + size_t{stored} * bitmap->stride;
}

uint32_t BitmapGetPixel(const Bitmap* bitmap, uint32_t x, uint32_t y) {
  const BitmapColor color = ColorAt(bitmap, BitmapRow(bitmap, y), x);
  // Red goes in the low byte, blue in the third.
  return color.red | (uint32_t{color.green} << 8) | (uint32_t{color.blue} << 16);
}

bool BitmapGetBits(const Bitmap* bitmap, uint16_t bitCount, uint8_t* destination) {
  const auto width = static_cast<uint32_t>(bitmap->width);
  const uint32_t rows = BitmapAbsoluteHeight(bitmap);
  const auto stride = static_cast<size_t>(BitmapStride(width, bitCount));
  if (bitCount == 1 && bitmap->bitsPerPixel == 1) {
    // Rows are walked in storage order, not through BitmapRow, so the destination keeps the
    // bitmap's own row order. The stride here equals the bitmap's, the width and depth being the
    // same.
    for (uint32_t r = 0; r < rows; ++r) {
      std::memcpy(destination + r * stride, bitmap->bits + size_t{r} * bitmap->stride, stride);
    }
    return true;
  }
  if (bitCount != 24) return false;
  // Every depth goes through ColorAt, so palettes and masks are applied the same way as for
  // BitmapGetPixel.
  for (uint32_t r = 0; r < rows; ++r) {
    const uint8_t* source = bitmap->bits + size_t{r} * bitmap->stride;
    uint8_t* target = destination + r * stride;
    for (uint32_t x = 0; x < width; ++x) {
      const BitmapColor color = ColorAt(bitmap, source, x);
      target[3 * x] = color.blue;
      target[3 * x + 1] = color.green;
      target[3 * x + 2] = color.red;
    }
    // Zeroes the padding after the pixels, 2 bytes per row for a width of 10.
    std::memset(target + 3 * size_t{width}, 0, stride - 3 * size_t{width});
  }
  return true;
}

// Example: green in 5-5-5 has mask 0x03E0, shift 5, largest 31; a field of 16 scales to 16*255/31
// = 131 and a full field to 255. The 64-bit product keeps a full 32-bit field times 255 from
// overflowing.
uint8_t BitmapMaskChannel(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const uint64_t largest = mask >> shift;
  const uint64_t field = (pixel & mask) >> shift;
  return static_cast<uint8_t>(field * 255 / largest);
}

}  // namespace vantrel
