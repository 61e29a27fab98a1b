// The stand-in for a Windows device-independent bitmap and its handle: what
// the engine captures pictures from (stamp pictures, metafile pictures).
// Rows are stored 4-byte aligned, bottom-up for a positive height and
// top-down for a negative one, as in a BITMAPINFOHEADER.
#pragma once

#include <cstdint>

namespace vantrel {

// A palette entry, laid out as an RGBQUAD.
struct BitmapColor {
  uint8_t blue;
  uint8_t green;
  uint8_t red;
  uint8_t reserved;
};

struct Bitmap {
  int32_t width;          // pixels, above 0
  int32_t height;         // rows; negative for top-down storage
  uint16_t bitsPerPixel;  // 1, 4, 8, 16, 24 or 32
  uint32_t stride;        // bytes per stored row, a multiple of 4
  // Where red, green and blue lie in a 16- or 32-bit pixel. BitmapCreate
  // sets the default layouts: 5-5-5 for 16 bits, 8-8-8 for 32 bits with the
  // top byte (alpha) ignored.
  uint32_t redMask;
  uint32_t greenMask;
  uint32_t blueMask;
  uint32_t paletteCount;  // entries used by 1, 4 and 8 bits
  BitmapColor palette[256];
  uint8_t* bits;  // stride x |height| bytes
};

// A cleared bitmap; a 1-bit one gets the palette black, white and the
// 4- and 8-bit ones a gray ramp. Null when the width is not above 0, the
// height is 0 or INT32_MIN, the depth is not one of the six, or memory is
// short.
Bitmap* BitmapCreate(int32_t width, int32_t height, uint16_t bitsPerPixel);
void BitmapFree(Bitmap* bitmap);

// Whether a DIB can have this many bits per pixel: 1, 4, 8, 16, 24, 32.
bool BitmapIsKnownDepth(uint32_t bitsPerPixel);
// Bytes per row of a DIB: width x bits rounded up to whole 32-bit words.
uint64_t BitmapStride(uint32_t width, uint32_t bitsPerPixel);
uint32_t BitmapAbsoluteHeight(const Bitmap* bitmap);
// The row that shows y rows from the top of the picture.
uint8_t* BitmapRow(const Bitmap* bitmap, uint32_t y);

// The colour of one pixel (x from the left, y from the top) as a COLORREF,
// 0x00BBGGRR, as GetPixel gives it.
uint32_t BitmapGetPixel(const Bitmap* bitmap, uint32_t x, uint32_t y);

// What GetDIBits does for the two formats the engine captures into: fills
// destination (rows of BitmapStride(width, bitCount) bytes, in the bitmap's
// own storage order) with 24-bit pixels in B G R order from any depth
// (palettes looked up, 16 and 32 bits through their masks, alpha ignored),
// or with 1-bit rows copied from a 1-bit bitmap. False for any other
// combination.
bool BitmapGetBits(const Bitmap* bitmap, uint16_t bitCount, uint8_t* destination);

// The field of a pixel that a colour mask selects, scaled to 0..255 as
// field x 255 / (largest field value), with integer division; 0 for an
// empty mask.
uint8_t BitmapMaskChannel(uint32_t pixel, uint32_t mask);

}  // namespace vantrel
