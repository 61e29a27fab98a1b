/*
 * Checks the BMP reader against files assembled in memory. BuildBmp turns a BmpSpec into file
 * bytes, and Load feeds them through a buffer stream to BmpLoadImage, keeping the raised error
 * code in lastCode. Pixels then copies the decoded samples and frees the image. The tests cover
 * 16-bit fields, palettes and row order, 8-bit run-length data, and headers that must be refused
 * with a given code.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "engine/content/importers/importers.h"
#include "support/engine_fixture.h"

namespace tavex::test {
namespace {

// A BMP written byte by byte: a 40-byte header (or the given size), an
// optional palette or masks, then the pixel data.
struct BmpSpec {
  int32_t width = 2;
  int32_t height = 2;
  uint16_t bitCount = 24;
  uint32_t compression = 0;
  uint32_t headerSize = 40;
  std::vector<uint32_t> extra;  // palette quads (0x00RRGGBB) or the three masks
  uint32_t colorsUsed = 0;
  std::string pixels;
  int64_t pixelOffset = -1;  // -1: right after the header and extra
};

// Encodes the low bytes of value little-endian; for example Le(0x0821, 2) gives the bytes 0x21
// then 0x08.
std::string Le(uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

std::string BuildBmp(const BmpSpec& spec) {
  // Fields follow the 40-byte info header order, with planes fixed at 1 and image size,
  // resolutions and important colours left 0. Width and height are cast, so negative values keep
  // their two's complement bits.
  std::string info = Le(spec.headerSize, 4) + Le(static_cast<uint32_t>(spec.width), 4) +
                     Le(static_cast<uint32_t>(spec.height), 4) + Le(1, 2) + Le(spec.bitCount, 2) +
                     Le(spec.compression, 4) + Le(0, 4) + Le(0, 4) + Le(0, 4) +
                     Le(spec.colorsUsed, 4) + Le(0, 4);
  // A larger header is padded with zeros and a smaller one is cut, so the palette or masks always
  // start right after headerSize bytes.
  if (spec.headerSize > 40) info += std::string(spec.headerSize - 40, '\0');
  if (spec.headerSize < 40) info.resize(spec.headerSize);
  std::string extra;
  for (uint32_t value : spec.extra) extra += Le(value, 4);
  // With the defaults the pixels start at 14 + 40 = 54; a palette of two entries moves them to 62.
  const uint32_t offset = spec.pixelOffset >= 0
                              ? static_cast<uint32_t>(spec.pixelOffset)
                              : static_cast<uint32_t>(14 + info.size() + extra.size());
  const std::string body = info + extra + spec.pixels;
  // The 14-byte file header holds the signature, the total size, two reserved words and the pixel
  // offset.
  return "BM" + Le(static_cast<uint32_t>(14 + body.size()), 4) + Le(0, 4) + Le(offset, 4) + body;
}

class BmpReaderTest : public EngineTest {
 protected:
  RasterImage* Load(const std::string& bytes) {
    EngineStream* stream =
        StreamOpenBuffer(context, bytes.data(), static_cast<uint32_t>(bytes.size()));
    RasterImage* image = nullptr;
    // The stream is closed after the reader returns or raises, and the code is kept for tests that
    // expect a null image.
    const ErrorCode code = RaisedBy(context, [&] { image = BmpLoadImage(stream); });
    StreamClose(stream);
    lastCode = code;
    return image;
  }
  std::vector<uint8_t> Pixels(RasterImage* image) {
    // Copies rowBytes * height bytes, so the image must be non-null; the image is freed here, so
    // each one may be passed only once.
    std::vector<uint8_t> pixels(image->pixels,
                                image->pixels + size_t{image->rowBytes} * image->height);
    ImageFree(image);
    return pixels;
  }
  ErrorCode lastCode = 0;
};

TEST_F(BmpReaderTest, SixteenBitFields) {
  BmpSpec spec;
  spec.width = 3;
  spec.height = 1;
  spec.bitCount = 16;
  spec.compression = 3;
  spec.extra = {0xF800, 0x07E0, 0x001F};
  // Three 2-byte pixels fill 6 bytes, and the trailing zero pads the row to 8 for 4-byte
  // alignment; the output has 3 bytes per pixel, 9 in all.
  spec.pixels = Le(0xFFFF, 2) + Le(0x07E0, 2) + Le(0x0821, 2) + Le(0, 2);
  // 0x0821 is 5-6-5 (1, 1, 1): 255 / 31, 255 / 63, 255 / 31.
  EXPECT_EQ(Pixels(Load(BuildBmp(spec))),
            (std::vector<uint8_t>{255, 255, 255, 0, 255, 0, 8, 4, 8}));
  spec.compression = 0;
  spec.extra.clear();
  // Without compression 3 the pixels are expected as 5-5-5: 0x7FFF sets all fifteen bits (white),
  // 0x03E0 only bits 5 to 9 (green), 0x7C00 only bits 10 to 14 (red).
  spec.pixels = Le(0x7FFF, 2) + Le(0x03E0, 2) + Le(0x7C00, 2) + Le(0, 2);
  EXPECT_EQ(Pixels(Load(BuildBmp(spec))),
            (std::vector<uint8_t>{255, 255, 255, 0, 255, 0, 255, 0, 0}));
}

TEST_F(BmpReaderTest, OrderAndPaletteDoNotChangeThePicture) {
  // Two rows of 8 pixels: top row 0x0F, bottom row 0xF0, black first.
  BmpSpec bottomUp;
  bottomUp.width = 8;
  bottomUp.bitCount = 1;
  bottomUp.extra = {0x000000, 0xFFFFFF};
  bottomUp.colorsUsed = 2;
  // Each 8-pixel row is one byte of bits padded with three zeros, and with a positive height the
  // bottom row is stored first.
  bottomUp.pixels = std::string("\xF0\0\0\0\x0F\0\0\0", 8);
  BmpSpec topDown = bottomUp;
  topDown.height = -2;
  topDown.pixels = std::string("\x0F\0\0\0\xF0\0\0\0", 8);
  BmpSpec whiteFirst = bottomUp;
  whiteFirst.extra = {0xFFFFFF, 0x000000};
  // With the palette reversed the stored bits are inverted, yet the expected bytes stay the same,
  // so output bits follow the colour, 1 for white, not the stored index.
  whiteFirst.pixels = std::string("\x0F\0\0\0\xF0\0\0\0", 8);
  const std::vector<uint8_t> expected = {0x0F, 0xF0};
  EXPECT_EQ(Pixels(Load(BuildBmp(bottomUp))), expected);
  EXPECT_EQ(Pixels(Load(BuildBmp(topDown))), expected);
  EXPECT_EQ(Pixels(Load(BuildBmp(whiteFirst))), expected);
}

TEST_F(BmpReaderTest, RunLengthEightBit) {
  BmpSpec spec;
  spec.width = 4;
  spec.height = 3;
  spec.bitCount = 8;
  spec.compression = 1;
  spec.extra = {0x000000, 0x0000FF, 0xFF0000};
  // Four pixels of 3 bytes give 12-byte rows, 36 bytes for the three rows.
  spec.colorsUsed = 3;
  // Bottom row: a run of 6 cut at the width; the next row: a literal of
  // three then end of bitmap, so the top row stays at entry 0.
  spec.pixels = std::string("\x06\x01\x00\x00\x00\x03\x02\x02\x01\x00\x00\x01", 12);
  // Rows from the top: entry 0 (black), red red blue black, four blues.
  const std::vector<uint8_t> expected = {
      0, 0, 0, 0,   0, 0, 0,   0, 0, 0, 0, 0,
      255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0,
      0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255,
  };
  EXPECT_EQ(Pixels(Load(BuildBmp(spec))), expected);
  // A move of 0, 0 repeated until the data ends: the decoding stops there.
  spec.pixels = std::string(4000, '\0');
  // Sets the second byte of every 4-byte group, giving 1000 groups of 0, 2, 0, 0.
  for (size_t i = 0; i < spec.pixels.size(); i += 4) spec.pixels[i + 1] = 2;
  // Nothing is drawn, so all 36 bytes stay black, entry 0.
  EXPECT_EQ(Pixels(Load(BuildBmp(spec))), std::vector<uint8_t>(36, 0));
}

TEST_F(BmpReaderTest, HostileHeadersAreRefused) {
  struct Case {
    const char* name;
    BmpSpec spec;
    ErrorCode expected;
  };
  // Every case starts from the default 2x2 24-bit spec. Its rows of 6 bytes pad to 8, so the 16
  // pixel bytes fit exactly, while a height of 40 leaves 38 rows without data.
  const auto with = [](auto change) {
    BmpSpec spec;
    spec.pixels = std::string(16, '\x7F');
    change(spec);
    return spec;
  };
  // A side of 1 << 20 means 2^40 pixels, over three terabytes at 3 bytes each.
  const Case cases[] = {
      {"width 0", with([](BmpSpec& s) { s.width = 0; }), err::kLoadBmpFile},
      {"negative width", with([](BmpSpec& s) { s.width = -5; }), err::kLoadBmpFile},
      {"height 0", with([](BmpSpec& s) { s.height = 0; }), err::kLoadBmpFile},
      {"height INT_MIN", with([](BmpSpec& s) { s.height = INT_MIN; }), err::kLoadBmpFile},
      {"bit count 7", with([](BmpSpec& s) { s.bitCount = 7; }), err::kLoadBmpFile},
      {"header of 20 bytes", with([](BmpSpec& s) { s.headerSize = 20; }), err::kLoadBmpFile},
      {"pixels past the end", with([](BmpSpec& s) { s.pixelOffset = 100000; }),
       err::kLoadBmpFile},
      {"rows missing", with([](BmpSpec& s) { s.height = 40; }), err::kLoadBmpFile},
      {"a terabyte picture", with([](BmpSpec& s) { s.width = s.height = 1 << 20; }),
       err::kLoadBmpFile},
      {"palette missing", with([](BmpSpec& s) { s.bitCount = 8; s.pixels.resize(4); }),
       err::kLoadBmpFile},
      {"RLE4", with([](BmpSpec& s) { s.bitCount = 4; s.compression = 2; }),
       err::kUnsupportedBitmapCompression},
      {"RLE8 at 4 bits", with([](BmpSpec& s) { s.bitCount = 4; s.compression = 1; }),
       err::kUnsupportedBitmapCompression},
  };
  for (const Case& c : cases) {
    RasterImage* image = Load(BuildBmp(c.spec));
    // Each case must leave a null image and raise its listed code.
    EXPECT_EQ(image, nullptr) << c.name;
    EXPECT_EQ(lastCode, c.expected) << c.name;
    ImageFree(image);
  }
}

}  // namespace
}  // namespace tavex::test
