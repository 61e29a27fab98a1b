// Device-independent bitmaps carried inside metafile records: checked
// against their record, then decoded at their own size by the BMP importer.
#pragma once

#include <cstdint>

#include "engine/content/emf/emf_records.h"
#include "engine/content/images/images.h"

namespace tavex {

// A DIB whose header, masks, palette and bits all lie inside its record.
// Rows are counted from the top of the whole picture; the bits hold the
// rows firstRow .. firstRow + rowCount - 1 of it (a part only when a
// SETDIBITSTODEVICE record gives fewer scan lines).
struct EmfDib {
  const uint8_t* info;  // the BITMAPINFO: header, masks, palette
  uint32_t infoSize;
  const uint8_t* bits;
  uint32_t bitsSize;
  uint32_t headerSize;
  uint32_t width;
  uint32_t height;  // rows of the whole picture
  uint8_t bottomUp;
  uint16_t bitCount;
  uint32_t compression;
  uint32_t colorsUsed;
  uint8_t paletteIndices;  // usage DIB_PAL_COLORS: the palette holds 16-bit indices
  uint32_t firstRow;
  uint32_t rowCount;
  uint64_t stride;  // bytes per stored row of uncompressed bits
};

// Reads the DIB that the four fields at fieldsOffset name (offset and size
// of the BITMAPINFO, offset and size of the bits). scans names the first
// scan line and count of SETDIBITSTODEVICE (counted from the bottom of a
// bottom-up picture), or is null for the whole picture. False for a record
// without a picture or one that does not hold what it declares: headers,
// depths and compressions the importer does not read, bits shorter than
// width x height asks, pictures beyond the importer's size limit.
bool EmfReadDib(const EmfRecord& record, size_t fieldsOffset, uint32_t usage,
                const uint32_t* scans, EmfDib& dib);

// Decodes the rows the bits hold: a 1-bit gray image (0 black) for a 1-bit
// DIB, else 8-bit RGB, rowCount rows from the top. Raises the importer's
// errors.
RasterImage* EmfDecodeDib(EngineContext* context, const EmfDib& dib);

// The alpha byte of a 32-bit uncompressed pixel, at a row of the decoded
// image (from its top).
uint8_t EmfDibAlpha(const EmfDib& dib, uint32_t x, uint32_t decodedRow);

}  // namespace tavex
