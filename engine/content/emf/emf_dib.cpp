// Reading the bitmaps of picture records. The record's BITMAPINFO and bits
// are checked against the record, then rewritten as a BMP file in memory
// that the BMP importer decodes: one decoder for files and metafiles.
#include "engine/content/emf/emf_dib.h"

#include <climits>
#include <cstring>

#include "engine/content/emf/emf_detail.h"
#include "engine/content/importers/importers.h"
#include "engine/core/base/engine_buffer.h"
#include "engine/core/base/owned.h"
#include "platform/bitmap/bitmap.h"

namespace tavex {
namespace {

// Standard BMP sizes: the 12-byte core header, the 40-byte info header, the 14-byte file header
// and the three 32-bit colour masks of a bit-field DIB.
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kMaskBytes = 12;
constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiBitfields = 3;
constexpr uint32_t kDibPalColors = 1;

// The top byte is widened to 32 bits before its shift, so a byte of 0x80 or more is not shifted
// into the sign of an int.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void Put32(EngineBuffer& out, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  out.Append(bytes, 4);
}
void Put16(EngineBuffer& out, uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  out.Append(bytes, 2);
}

// RLE8 is accepted only at 8 bits and bit fields only at 16 or 32 bits; every other compression is
// refused.
bool KnownCompression(uint32_t compression, uint16_t bitCount) {
  return compression == kBiRgb || (compression == kBiRle8 && bitCount == 8) ||
         (compression == kBiBitfields && (bitCount == 16 || bitCount == 32));
}

// Where the masks of a bit-field DIB stand: right after a 40-byte header,
// inside a larger (V4, V5) one at the same place.
uint32_t MaskBytes(const EmfDib& dib) {
  return dib.compression == kBiBitfields && dib.headerSize == kInfoHeaderSize ? kMaskBytes : 0;
}

// Palette indices are 16-bit each; a core header's palette holds 3-byte RGBTRIPLEs, and the others
// hold 4-byte RGBQUADs.
uint32_t PaletteEntrySize(const EmfDib& dib) {
  if (dib.paletteIndices) return 2;
  return dib.headerSize == kCoreHeaderSize ? 3 : 4;
}

// One palette entry as an RGBQUAD; entries the record leaves out are black,
// and palette indices name the default palette's colours.
void PutPaletteEntry(EngineBuffer& out, const EmfDib& dib, uint32_t i) {
  const uint32_t entrySize = PaletteEntrySize(dib);
  // The declared count is colorsUsed when it lies in 1..2^bitCount, else the full palette. For
  // example, 8 bits with colorsUsed 16 writes entries 16 to 255 as black.
  const uint32_t declared = dib.colorsUsed > 0 && dib.colorsUsed <= (1u << dib.bitCount)
                                ? dib.colorsUsed
                                : 1u << dib.bitCount;
  // The offset is summed in 64 bits, so a large i cannot wrap past the infoSize check below.
  const uint64_t at = uint64_t{dib.headerSize} + MaskBytes(dib) + uint64_t{i} * entrySize;
  uint8_t quad[4] = {0, 0, 0, 0};
  if (i < declared && at + entrySize <= dib.infoSize) {
    const uint8_t* entry = dib.info + at;
    if (dib.paletteIndices) {
      const uint16_t index = Le16(entry);
      // Indices outside the default palette stay black.
      if (index < 20) {
        const uint32_t rgb = EmfResolveColor(0x01000000u | index);
        // An RGBQUAD is stored as blue, green, red, while a COLORREF holds blue in bits 16-23.
        quad[0] = static_cast<uint8_t>(rgb >> 16);
        quad[1] = static_cast<uint8_t>(rgb >> 8);
        quad[2] = static_cast<uint8_t>(rgb);
      }
    } else {
      // RGBTRIPLE and RGBQUAD both begin blue, green, red; the fourth byte stays 0.
      std::memcpy(quad, entry, 3);
    }
  }
  out.Append(quad, 4);
}

}  // namespace

bool EmfReadDib(const EmfRecord& record, size_t fieldsOffset, uint32_t usage,
                const uint32_t* scans, EmfDib& dib) {
  // The four 32-bit fields give the offset and size of the BITMAPINFO, then of the bits. Both
  // ranges must lie inside the record before either is read.
  if (!EmfFits(record, fieldsOffset, 4, 4)) return false;
  const uint32_t infoOffset = EmfU32(record, fieldsOffset);
  const uint32_t infoSize = EmfU32(record, fieldsOffset + 4);
  const uint32_t bitsOffset = EmfU32(record, fieldsOffset + 8);
  const uint32_t bitsSize = EmfU32(record, fieldsOffset + 12);
  if (infoSize < kCoreHeaderSize || bitsSize == 0 || !EmfFits(record, infoOffset, infoSize, 1) ||
      !EmfFits(record, bitsOffset, bitsSize, 1))
    return false;
  dib = EmfDib{};
  dib.info = record.data + infoOffset;
  dib.infoSize = infoSize;
  dib.bits = record.data + bitsOffset;
  dib.bitsSize = bitsSize;
  dib.headerSize = Le32(dib.info);
  dib.paletteIndices = usage == kDibPalColors;
  int64_t height;
  // Core header fields are unsigned 16-bit, so such a picture is always bottom-up, uncompressed
  // and given a full palette.
  if (dib.headerSize == kCoreHeaderSize) {
    dib.width = Le16(dib.info + 4);
    height = Le16(dib.info + 6);
    dib.bitCount = Le16(dib.info + 10);
  } else if (dib.headerSize >= kInfoHeaderSize && dib.headerSize <= infoSize) {
    const auto width = static_cast<int32_t>(Le32(dib.info + 4));
    if (width <= 0) return false;
    dib.width = static_cast<uint32_t>(width);
    // The height is signed: a negative height marks a top-down picture.
    height = static_cast<int32_t>(Le32(dib.info + 8));
    dib.bitCount = Le16(dib.info + 14);
    dib.compression = Le32(dib.info + 16);
    dib.colorsUsed = Le32(dib.info + 32);
  } else {
    return false;
  }
  if (dib.width == 0 || height == 0 || height == INT_MIN) return false;
  if (!vantrel::BitmapIsKnownDepth(dib.bitCount) || !KnownCompression(dib.compression, dib.bitCount))
    return false;
  // A 40-byte header leaves the masks after it, so the info block must hold 12 more bytes.
  if (MaskBytes(dib) > 0 && infoSize < kInfoHeaderSize + kMaskBytes) return false;
  dib.bottomUp = height > 0;
  dib.height = static_cast<uint32_t>(height > 0 ? height : -height);
  dib.firstRow = 0;
  dib.rowCount = dib.height;
  // scans holds the first scan line and the line count. The count is cut to the lines left. For
  // example, with height 100, first 10 and count 200, rowCount is 90 and firstRow is 0 if
  // bottom-up, or 10 if top-down.
  if (scans) {
    // Scan lines count from the bottom of a bottom-up picture.
    const uint32_t first = scans[0];
    if (first >= dib.height) return false;
    dib.rowCount = scans[1] < dib.height - first ? scans[1] : dib.height - first;
    if (dib.rowCount == 0) return false;
    dib.firstRow = dib.bottomUp ? dib.height - first - dib.rowCount : first;
  }
  if (!ImageSizeAllowed(dib.width, dib.rowCount, 3)) return false;
  dib.stride = vantrel::BitmapStride(dib.width, dib.bitCount);
  // What the header declares must be there before anything is made for it.
  if (dib.compression != kBiRle8 && dib.stride * dib.rowCount > bitsSize) return false;
  return true;
}

RasterImage* EmfDecodeDib(EngineContext* context, const EmfDib& dib) {
  const uint32_t paletteCount = dib.bitCount <= 8 ? 1u << dib.bitCount : 0;
  const uint32_t bitsSize = dib.compression == kBiRle8
                                ? dib.bitsSize
                                : static_cast<uint32_t>(dib.stride * dib.rowCount);
  // The palette is always written whole. For example, an uncompressed 8-bit picture has its pixels
  // at 14 + 40 + 256 * 4 = 1078.
  const uint32_t pixelOffset = kFileHeaderSize + kInfoHeaderSize +
                               (dib.compression == kBiBitfields ? kMaskBytes : 0) + paletteCount * 4;
  // The file's size field is 32 bits, so a total that would not fit is refused as out of memory.
  if (bitsSize > UINT32_MAX - pixelOffset) RaiseError(context, err::kNotEnoughMemory);
  EngineBuffer file(context);
  // BITMAPFILEHEADER
  Put16(file, 0x4D42);
  Put32(file, pixelOffset + bitsSize);
  Put32(file, 0);
  Put32(file, pixelOffset);
  // BITMAPINFOHEADER of the rows the bits hold, with the whole palette.
  Put32(file, kInfoHeaderSize);
  Put32(file, dib.width);
  // Only the rows the bits hold are described; a top-down picture gets the negated count in two's
  // complement.
  Put32(file, dib.bottomUp ? dib.rowCount : 0u - dib.rowCount);
  Put16(file, 1);
  Put16(file, dib.bitCount);
  Put32(file, dib.compression);
  // The remaining five fields are zero; a zero colour count means the full palette that follows.
  for (int i = 0; i < 5; ++i) Put32(file, 0);
  if (dib.compression == kBiBitfields) file.Append(dib.info + kInfoHeaderSize, kMaskBytes);
  for (uint32_t i = 0; i < paletteCount; ++i) PutPaletteEntry(file, dib, i);
  file.Append(dib.bits, bitsSize);
  Owned<EngineStream> stream{
      StreamOpenBuffer(context, file.data(), static_cast<uint32_t>(file.size()))};
  return BmpLoadImage(stream.get());
}

uint8_t EmfDibAlpha(const EmfDib& dib, uint32_t x, uint32_t decodedRow) {
  // The pixels are read as 32-bit, with alpha in the fourth byte. Decoded rows count from the top,
  // so in a bottom-up picture with rowCount 10, decoded row 0 is stored row 9.
  const uint32_t stored = dib.bottomUp ? dib.rowCount - 1 - decodedRow : decodedRow;
  return dib.bits[stored * dib.stride + 4 * uint64_t{x} + 3];
}

}  // namespace tavex
