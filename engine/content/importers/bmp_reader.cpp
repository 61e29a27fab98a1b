// Reading Windows BMP files: 1-bit pictures as 1-bit gray, every other depth
// as 8-bit RGB. Everything the file declares is checked against the file
// before it is used: a damaged or hostile BMP raises 20, an unknown
// compression 21.
#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/content/importers/importers.h"
#include "engine/core/base/owned.h"
#include "platform/bitmap/bitmap.h"

namespace tavex {
namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;  // BITMAPCOREHEADER (OS/2 1.x)
constexpr uint32_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER and its V4/V5 growths

enum BmpCompression : uint32_t { kBiRgb = 0, kBiRle8 = 1, kBiBitfields = 3 };

struct BmpHeader {
  uint32_t pixelOffset;
  uint32_t headerSize;
  int32_t width;
  int32_t height;
  uint16_t bitCount;
  uint32_t compression;
  uint32_t colorsUsed;
};

struct BmpReader {
  EngineContext* context;
  EngineStream* stream;
  uint32_t start;  // the stream position of the "BM"
  uint32_t size;   // bytes from there to the end of the stream
};

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

[[noreturn]] void Damaged(const BmpReader& reader) { RaiseError(reader.context, err::kLoadBmpFile); }

// Reads count bytes at an offset from the start of the file; a file that
// ends before them is damaged.
void ReadAt(const BmpReader& reader, uint64_t offset, void* buffer, uint32_t count) {
  if (offset + count > reader.size) Damaged(reader);
  StreamSeek(reader.stream, reader.start + static_cast<uint32_t>(offset));
  if (StreamRead(reader.stream, buffer, count) != count) Damaged(reader);
}

BmpHeader ReadHeader(const BmpReader& reader) {
  uint8_t file[kFileHeaderSize];
  ReadAt(reader, 0, file, sizeof file);
  if (file[0] != 'B' || file[1] != 'M') Damaged(reader);
  BmpHeader header{};
  header.pixelOffset = Le32(file + 10);
  uint8_t info[kInfoHeaderSize];
  ReadAt(reader, kFileHeaderSize, info, 4);
  header.headerSize = Le32(info);
  if (header.headerSize == kCoreHeaderSize) {
    ReadAt(reader, kFileHeaderSize, info, kCoreHeaderSize);
    header.width = Le16(info + 4);
    header.height = Le16(info + 6);
    header.bitCount = Le16(info + 10);
  } else if (header.headerSize >= kInfoHeaderSize) {
    ReadAt(reader, kFileHeaderSize, info, kInfoHeaderSize);
    header.width = static_cast<int32_t>(Le32(info + 4));
    header.height = static_cast<int32_t>(Le32(info + 8));
    header.bitCount = Le16(info + 14);
    header.compression = Le32(info + 16);
    header.colorsUsed = Le32(info + 32);
  } else {
    Damaged(reader);
  }
  if (header.width <= 0 || header.height == 0 || header.height == INT_MIN) Damaged(reader);
  if (!vantrel::BitmapIsKnownDepth(header.bitCount)) Damaged(reader);
  const bool known = header.compression == kBiRgb ||
                     (header.compression == kBiRle8 && header.bitCount == 8) ||
                     (header.compression == kBiBitfields &&
                      (header.bitCount == 16 || header.bitCount == 32));
  if (!known) RaiseError(reader.context, err::kUnsupportedBitmapCompression);
  if (header.pixelOffset >= reader.size) Damaged(reader);
  return header;
}

// Colour masks of 16- and 32-bit pixels: with bit fields they stand right
// after the 40-byte header, which is also where V3, V4 and V5 headers keep
// them, the alpha mask fourth; otherwise the default layouts (5-5-5, and
// B G R x) without alpha. Only a header that has an alpha mask gives
// pixels alpha: the fourth byte of a plain 32-bit pixel is unused.
struct Masks {
  uint32_t red, green, blue, alpha;
};

constexpr uint32_t kAlphaMaskHeaderSize = 56;  // BITMAPV3INFOHEADER and larger

Masks ReadMasks(const BmpReader& reader, const BmpHeader& header) {
  if (header.compression == kBiBitfields) {
    uint8_t bytes[16] = {};
    const bool alpha = header.headerSize >= kAlphaMaskHeaderSize;
    ReadAt(reader, kFileHeaderSize + kInfoHeaderSize, bytes, alpha ? 16 : 12);
    return Masks{Le32(bytes), Le32(bytes + 4), Le32(bytes + 8), Le32(bytes + 12)};
  }
  if (header.bitCount == 16) return Masks{0x7C00, 0x03E0, 0x001F, 0};
  return Masks{0x00FF0000, 0x0000FF00, 0x000000FF, 0};
}

// The palette always has 2^bits entries; those the file leaves out are
// black. Core headers store 3-byte entries, the others 4-byte ones.
struct Palette {
  uint8_t rgb[256][3];
};

void ReadPalette(const BmpReader& reader, const BmpHeader& header, Palette& palette) {
  std::memset(&palette, 0, sizeof palette);
  const uint32_t full = 1u << header.bitCount;
  const uint32_t count =
      header.colorsUsed > 0 && header.colorsUsed <= full ? header.colorsUsed : full;
  const uint32_t entrySize = header.headerSize == kCoreHeaderSize ? 3 : 4;
  uint8_t entries[256 * 4];
  ReadAt(reader, uint64_t{kFileHeaderSize} + header.headerSize, entries, count * entrySize);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = entries + i * entrySize;
    palette.rgb[i][0] = entry[2];
    palette.rgb[i][1] = entry[1];
    palette.rgb[i][2] = entry[0];
  }
}

// Brightness of a colour as the eye weighs red, green and blue (ITU-R
// BT.601), scaled by 1000.
uint32_t Luminance(const uint8_t* rgb) { return 299u * rgb[0] + 587u * rgb[1] + 114u * rgb[2]; }

uint32_t IndexAt(const uint8_t* row, uint32_t x, uint16_t bitCount) {
  if (bitCount == 4) return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
  return row[x];
}

// One file row into one image row.
void ConvertRow(const BmpHeader& header, const Palette& palette, const Masks& masks,
                const uint8_t* source, uint8_t* target, uint32_t rowBytes) {
  const auto width = static_cast<uint32_t>(header.width);
  switch (header.bitCount) {
    case 1:
      std::memcpy(target, source, rowBytes);
      return;
    case 4:
    case 8:
      for (uint32_t x = 0; x < width; ++x) {
        std::memcpy(target + 3 * x, palette.rgb[IndexAt(source, x, header.bitCount)], 3);
      }
      return;
    case 24:
      for (uint32_t x = 0; x < width; ++x) {
        target[3 * x] = source[3 * x + 2];
        target[3 * x + 1] = source[3 * x + 1];
        target[3 * x + 2] = source[3 * x];
      }
      return;
    default: {
      const uint32_t bytes = header.bitCount / 8;
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t pixel = bytes == 2 ? Le16(source + 2 * x) : Le32(source + 4 * x);
        target[3 * x] = vantrel::BitmapMaskChannel(pixel, masks.red);
        target[3 * x + 1] = vantrel::BitmapMaskChannel(pixel, masks.green);
        target[3 * x + 2] = vantrel::BitmapMaskChannel(pixel, masks.blue);
        if (masks.alpha == 0) continue;
        const uint8_t alpha = vantrel::BitmapMaskChannel(pixel, masks.alpha);
        for (uint32_t c = 0; c < 3; ++c) {
          target[3 * x + c] = RasterOverWhite(target[3 * x + c], alpha);
        }
      }
    }
  }
}

// RLE8 into an index buffer of stride x height bytes, cleared first (rows
// the data never reaches show palette entry 0). Runs, literals and moves
// are clipped at the row's width and the last row; the decoding stops at
// the end of the bitmap, at the last row, or where the data ends.
void DecodeRle8(const BmpReader& reader, const BmpHeader& header, uint32_t height, uint8_t* indices,
                size_t stride) {
  StreamSeek(reader.stream, reader.start + header.pixelOffset);
  const auto width = static_cast<uint32_t>(header.width);
  uint32_t x = 0;
  uint32_t y = 0;
  const auto next = [&] { return StreamGetc(reader.stream); };
  const auto put = [&](uint8_t value) {
    if (x < width && y < height) indices[y * stride + x] = value;
    ++x;
  };
  while (y < height) {
    const int count = next();
    const int value = next();
    if (count < 0 || value < 0) return;
    if (count > 0) {
      for (int i = 0; i < count; ++i) put(static_cast<uint8_t>(value));
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++y;
        break;
      case 1:  // end of bitmap
        return;
      case 2: {  // move right and up
        const int dx = next();
        const int dy = next();
        if (dx < 0 || dy < 0) return;
        x += static_cast<uint32_t>(dx);
        y += static_cast<uint32_t>(dy);
        break;
      }
      default: {  // literal run, padded to a whole word
        for (int i = 0; i < value; ++i) {
          const int literal = next();
          if (literal < 0) return;
          put(static_cast<uint8_t>(literal));
        }
        if (value % 2 != 0 && next() < 0) return;
      }
    }
  }
}

void ReadPixels(const BmpReader& reader, const BmpHeader& header, RasterImage* image) {
  EngineContext* context = reader.context;
  const uint32_t height = image->height;
  const bool bottomUp = header.height > 0;
  const uint64_t stride = vantrel::BitmapStride(image->width, header.bitCount);
  Palette palette;
  if (header.bitCount <= 8) ReadPalette(reader, header, palette);
  const Masks masks = ReadMasks(reader, header);
  if (header.compression == kBiRle8) {
    Owned<uint8_t> indices{
        context, static_cast<uint8_t*>(EngineAlloc(context, static_cast<size_t>(stride * height)))};
    std::memset(indices.get(), 0, static_cast<size_t>(stride * height));
    DecodeRle8(reader, header, height, indices.get(), static_cast<size_t>(stride));
    for (uint32_t r = 0; r < height; ++r) {
      ConvertRow(header, palette, masks, indices.get() + r * stride,
                 ImageGetRow(image, bottomUp ? height - 1 - r : r), image->rowBytes);
    }
    return;
  }
  Owned<uint8_t> row{context,
                     static_cast<uint8_t*>(EngineAlloc(context, static_cast<size_t>(stride)))};
  for (uint32_t r = 0; r < height; ++r) {
    ReadAt(reader, header.pixelOffset + r * stride, row.get(), static_cast<uint32_t>(stride));
    ConvertRow(header, palette, masks, row.get(), ImageGetRow(image, bottomUp ? height - 1 - r : r),
               image->rowBytes);
  }
  // The darker of the two colours is black: when it is the second one,
  // black is stored as 1 bits.
  if (header.bitCount == 1 && Luminance(palette.rgb[0]) > Luminance(palette.rgb[1])) {
    const size_t size = size_t{image->rowBytes} * height;
    for (size_t i = 0; i < size; ++i) image->pixels[i] = static_cast<uint8_t>(~image->pixels[i]);
  }
}

}  // namespace

RasterImage* BmpLoadImage(EngineStream* stream) {
  EngineContext* context = stream->context;
  const uint32_t start = StreamTell(stream);
  const uint32_t end = StreamGetSize(stream);
  const BmpReader reader{context, stream, start, end > start ? end - start : 0};
  const BmpHeader header = ReadHeader(reader);
  const auto width = static_cast<uint32_t>(header.width);
  const uint32_t height = header.height < 0 ? 0u - static_cast<uint32_t>(header.height)
                                            : static_cast<uint32_t>(header.height);
  const bool bilevel = header.bitCount == 1;
  if (!ImageSizeAllowed(width, height, bilevel ? 1 : 3)) Damaged(reader);
  RasterImage* image = ImageNew(context, width, height, bilevel ? 1 : 8, bilevel ? 1 : 3);
  EngineTry(
      context, [&] { ReadPixels(reader, header, image); }, [&] { ImageFree(image); });
  return image;
}

}  // namespace tavex
