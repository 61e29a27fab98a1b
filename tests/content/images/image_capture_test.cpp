/*
 * Tests turning platform bitmaps into engine raster images and appending bitmap handles to a
 * document. One-bit bitmaps must keep a 0 bit as black whichever palette entry is black. Painted
 * draws the same red, green, blue and white 2×2 picture at 4, 8, 16, 24 and 32 bits, bottom-up or
 * top-down, and every depth must give identical 8-bit RGB samples. A null bitmap or one with a
 * zero side raises kInvalidBitmap. The document's mono and colour compression settings pick the
 * filter that an appended bitmap handle gets.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/content/images/images.h"
#include "platform/bitmap/bitmap.h"
#include "support/document_fixture.h"

namespace tavex::test {
namespace {

using vantrel::Bitmap;
using vantrel::BitmapColor;

class ImageCaptureTest : public DocumentTest {};

// Pixels 0-3 use palette index 0, pixels 4-7 index 1; after capture a 0 bit
// must be black whatever the palette order.
TEST_F(ImageCaptureTest, BilevelPolarityFollowsTheTopLeftPixel) {
  struct Case {
    const char* name;
    BitmapColor first, second;
    uint8_t expected;
  };
  const BitmapColor black{0, 0, 0, 0}, white{255, 255, 255, 0};
  // Bits 0x0F put pixels 0-3 on index 0 and 4-7 on index 1. When entry 0 is black the captured
  // byte stays 0x0F; when entry 0 is white the bits must come out flipped, as 0xF0.
  const Case cases[] = {
      {"black, white", black, white, 0x0F},
      {"white, black", white, black, 0xF0},
      // 0x00BBGGRR low 12 bits zero: green 0x30 counts as black, 0x38 not.
      {"dark green counted black", {0, 0x30, 0, 0}, white, 0x0F},
      {"green not counted black", {0, 0x38, 0, 0}, white, 0xF0},
  };
  for (const Case& c : cases) {
    // Eight 1-bit pixels fill one byte per row, so each row is the single byte at its stride
    // offset, and the captured rows are pixels[0] and pixels[1].
    Bitmap* bitmap = vantrel::BitmapCreate(8, 2, 1);
    bitmap->palette[0] = c.first;
    bitmap->palette[1] = c.second;
    bitmap->bits[0] = 0x0F;
    bitmap->bits[bitmap->stride] = 0x0F;
    RasterImage* image = ImageFromBitmapHandle(context, bitmap);
    EXPECT_EQ(image->bitsPerComponent, 1u);
    EXPECT_EQ(image->components, 1u);
    EXPECT_EQ(image->pixels[0], c.expected) << c.name;
    EXPECT_EQ(image->pixels[1], c.expected) << c.name;
    ImageFree(image);
    vantrel::BitmapFree(bitmap);
  }
}

// A bitmap 2 wide and 2 high whose top row is red, green and whose bottom
// row is blue, white, at each depth.
Bitmap* Painted(uint16_t bits, bool topDown, bool masks565 = false) {
  // A negative height of -2 is passed for top-down storage. BitmapRow is still called with the
  // logical row, so both orientations hold the same picture and must capture the same.
  Bitmap* bitmap = vantrel::BitmapCreate(2, topDown ? -2 : 2, bits);
  const uint32_t colours[2][2] = {{0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFFFF}};
  if (bits <= 8) {
    // Entry i holds the colour of pixel index 2y+x: 0 red, 1 green, 2 blue, 3 white. Red being {0,
    // 0, 255, 0} matches the colour's low byte sitting first.
    const BitmapColor palette[4] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0},
                                    {255, 255, 255, 0}};
    std::memcpy(bitmap->palette, palette, sizeof palette);
  }
  if (masks565) {
    bitmap->redMask = 0xF800;
    bitmap->greenMask = 0x07E0;
    bitmap->blueMask = 0x001F;
  }
  for (uint32_t y = 0; y < 2; ++y) {
    uint8_t* row = vantrel::BitmapRow(bitmap, y);
    for (uint32_t x = 0; x < 2; ++x) {
      const uint32_t rgb = colours[y][x];
      const uint32_t index = 2 * y + x;
      switch (bits) {
        case 4:
          // Two pixels share a byte: x 0 goes in the high nibble and x 1 in the low nibble. They
          // are ORed into row[0].
          row[0] |= static_cast<uint8_t>(index << (x ? 0 : 4));
          break;
        case 8:
          row[x] = static_cast<uint8_t>(index);
          break;
        case 16: {
          const uint32_t r = rgb >> 16, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
          // The default layout is 5-5-5 with red at bit 10, so red becomes 31 << 10 = 0x7C00. With
          // the masks set it is 5-6-5, giving 0xF800. The pixel is stored low byte first. The
          // expected samples of exactly 255 need the capture to widen 31 back to 255.
          const uint32_t pixel = masks565 ? ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
                                          : ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
          row[2 * x] = static_cast<uint8_t>(pixel);
          row[2 * x + 1] = static_cast<uint8_t>(pixel >> 8);
          break;
        }
        default: {
          const uint32_t size = bits / 8;
          // The low byte of 0xRRGGBB, blue, is stored first, so each pixel's bytes run blue,
          // green, red.
          row[size * x] = static_cast<uint8_t>(rgb);
          row[size * x + 1] = static_cast<uint8_t>(rgb >> 8);
          row[size * x + 2] = static_cast<uint8_t>(rgb >> 16);
          if (size == 4) row[size * x + 3] = 0x7F;  // alpha, ignored
        }
      }
    }
  }
  return bitmap;
}

TEST_F(ImageCaptureTest, EveryOtherDepthCapturesAsRgb) {
  // Red, green, blue and white in three bytes each, top row first, whatever order the bitmap
  // stores its rows in.
  const uint8_t expected[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  struct Case {
    uint16_t bits;
    bool topDown;
    bool masks565;
  };
  // The 5-6-5 masks are tried only in the top-down 16-bit case. Every other 16-bit case uses
  // 5-5-5.
  const Case cases[] = {{4, false, false},  {8, false, false}, {8, true, false},
                        {16, false, false}, {16, true, true},  {24, false, false},
                        {24, true, false},  {32, false, false}};
  for (const Case& c : cases) {
    Bitmap* bitmap = Painted(c.bits, c.topDown, c.masks565);
    RasterImage* image = ImageFromBitmapHandle(context, bitmap);
    EXPECT_EQ(image->components, 3u);
    EXPECT_EQ(image->bitsPerComponent, 8u);
    EXPECT_EQ(std::memcmp(image->pixels, expected, sizeof expected), 0)
        << c.bits << " bits" << (c.topDown ? ", top-down" : "");
    ImageFree(image);
    vantrel::BitmapFree(bitmap);
  }
}

TEST_F(ImageCaptureTest, MissingOrEmptyBitmapsAreInvalid) {
  EXPECT_EQ(RaisedBy(context, [&] { ImageFromBitmapHandle(context, nullptr); }),
            err::kInvalidBitmap);
  // A zero width and a zero height are each refused, even though the bits pointer is valid.
  for (const auto& [width, height] : {std::pair{0, 5}, std::pair{5, 0}}) {
    Bitmap bitmap{};
    uint8_t bits[4] = {};
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bitsPerPixel = 24;
    bitmap.bits = bits;
    EXPECT_EQ(RaisedBy(context, [&] { ImageFromBitmapHandle(context, &bitmap); }),
              err::kInvalidBitmap);
  }
}

TEST_F(ImageCaptureTest, BitmapAppendsUseTheDocumentDefaults) {
  Bitmap* bilevel = vantrel::BitmapCreate(16, 4, 1);
  Bitmap* colour = Painted(24, false);
  struct Case {
    const Bitmap* bitmap;
    uint8_t mono, colour;
    const char* filter;
  };
  // The bilevel case with setting 0 looks for the bare filter name because the CCITT filter is
  // written inside an array, as "/Filter[ /CCITTFaxDecode]".
  const Case cases[] = {
      {bilevel, 0, 0, "/CCITTFaxDecode"},
      {bilevel, 1, 0, "/Filter/JBIG2Decode"},
      {colour, 0, 0, "/Filter/FlateDecode"},
      {colour, 0, 1, "/Filter/DCTDecode"},
  };
  for (const Case& c : cases) {
    DocSetMonoCompression(document, c.mono);
    DocSetColorCompression(document, c.colour);
    // Each append adds a new image, so the returned index, not a fixed one, selects the object to
    // inspect.
    const uint32_t index = DocAppendBitmapHandle(document, c.bitmap);
    const std::string text = WrittenText(CosStreamGetDict(DocGetImage(document, index)->xobject));
    EXPECT_NE(text.find(c.filter), std::string::npos) << text;
  }
  vantrel::BitmapFree(bilevel);
  vantrel::BitmapFree(colour);
}

}  // namespace
}  // namespace tavex::test
