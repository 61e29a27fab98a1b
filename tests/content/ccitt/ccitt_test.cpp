/*
 * Checks the CCITT Group 4 encoder: exact bit strings for small images first, then decoding of
 * varied images by Poppler through a saved PDF and by libtiff as a raw TIFF strip, compared pixel
 * for pixel with the source. Images hold one bit per pixel, with 1 bits white and 0 bits black, as
 * the all-white cases filled with 0xFF show. DecoderCases allocates the images a test works on,
 * and the test frees each one after comparing it.
 */
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <string>
#include <vector>

#include "content/images/image_oracle.h"
#include "engine/content/ccitt/ccitt.h"
#include "engine/core/base/owned.h"

namespace tavex::test {
namespace {

class CcittTest : public EngineTest {
 protected:
  // The whole image is coded into a fresh memory stream, and its bytes are copied out before the
  // stream is released.
  std::vector<uint8_t> Encode(const RasterImage* image) {
    Owned<EngineStream> stream{StreamNewMemory(context, 0)};
    CcittG4EncodeImage(image, stream.get());
    const uint8_t* data = StreamGetBuffer(stream.get());
    return std::vector<uint8_t>(data, data + StreamGetSize(stream.get()));
  }
  RasterImage* Bilevel(uint32_t width, uint32_t height, uint8_t fill) {
    RasterImage* image = ImageNew(context, width, height, 1, 1);
    // Skipped when the image has no pixel buffer; otherwise every row, padding bits included, gets
    // the fill.
    if (image->pixels) std::memset(image->pixels, fill, size_t{image->rowBytes} * height);
    return image;
  }
};

// Bit i goes to byte i / 8, most significant bit first, and the last byte is zero-padded, so "101"
// gives 0xA0.
std::vector<uint8_t> PackBits(const std::string& bits) {
  std::vector<uint8_t> bytes((bits.size() + 7) / 8, 0);
  for (size_t i = 0; i < bits.size(); ++i) {
    if (bits[i] == '1') bytes[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  }
  return bytes;
}

TEST_F(CcittTest, ExactCodes) {
  struct Case {
    const char* name;
    uint32_t width, height;
    std::vector<uint8_t> expected;
  };
  // All white: one V0 per row. 2700 columns, a black row above a white one:
  // horizontal mode with the 2560 make-up code, then 128 and the terminating
  // code for 12 (white), and the black terminating code for 0.
  const std::string blackRow = "001" "00110101" "000000011111" "000011001000" "0000111";
  const std::string whiteRow = "001" "000000011111" "10010" "001000" "0000110111";
  // Each all-white row is one V0 code, a single 1 bit. Eight rows fill 0xFF, three give 111 padded
  // to 0xE0, and an image with no columns or no rows codes nothing.
  const Case cases[] = {
      {"white 8x8", 8, 8, {0xFF}},
      {"white 8x3", 8, 3, {0xE0}},
      {"no columns", 0, 5, {}},
      {"no rows", 5, 0, {}},
      {"black over white at 2700", 2700, 2, PackBits(blackRow + whiteRow)},
  };
  for (const Case& c : cases) {
    RasterImage* image = Bilevel(c.width, c.height, 0xFF);
    // Only the 2700 case has two rows, so only its first row is blackened.
    if (c.height == 2) std::memset(image->pixels, 0x00, image->rowBytes);
    EXPECT_EQ(Encode(image), c.expected) << c.name;
    ImageFree(image);
  }
}

std::string BitsOf(const std::vector<uint8_t>& bytes) {
  std::string bits;
  for (uint8_t byte : bytes) {
    // Most significant bit first, the inverse of PackBits.
    for (int i = 7; i >= 0; --i) bits += ((byte >> i) & 1) ? '1' : '0';
  }
  return bits;
}

TEST_F(CcittTest, RepeatedRowsCodeAsVerticalZeroOnly) {
  // Black at 0-3 and 12-15 (stored as 0 bits): changing elements at 0, 4
  // and 12, and one V0 more for the row end, so four V0 codes per row once
  // the row above is the same.
  RasterImage* image = Bilevel(16, 3, 0);
  for (uint32_t y = 0; y < 3; ++y) {
    image->pixels[2 * y] = 0x0F;
    image->pixels[2 * y + 1] = 0xF0;
  }
  // The one-row image gives the first row's code alone, and its last 1 bit marks where padding
  // starts. The rest of the three-row output must be the repeated rows' eight V0 bits, then zero
  // padding.
  RasterImage* first = Bilevel(16, 1, 0);
  std::memcpy(first->pixels, image->pixels, 2);
  const std::string firstBits = BitsOf(Encode(first));
  const std::string bits = BitsOf(Encode(image));
  const size_t firstLength = firstBits.find_last_of('1') + 1;
  EXPECT_EQ(bits.substr(0, firstLength), firstBits.substr(0, firstLength));
  EXPECT_EQ(bits.substr(firstLength), "11111111" + std::string(bits.size() - firstLength - 8, '0'));
  ImageFree(image);
  ImageFree(first);
}

enum class Pattern { kRandom, kBlack, kChecker, kRepeated };

void Paint(RasterImage* image, Pattern pattern, uint32_t seed) {
  const size_t size = size_t{image->rowBytes} * image->height;
  switch (pattern) {
    case Pattern::kRandom:
      FillRandom(image->pixels, size, seed);
      break;
    case Pattern::kBlack:
      std::memset(image->pixels, 0, size);
      break;
    // Alternating 0x55 and 0xAA by row makes every pixel differ from its neighbours across and
    // down, so every run is one pixel long.
    case Pattern::kChecker:
      for (uint32_t y = 0; y < image->height; ++y) {
        std::memset(image->pixels + size_t{y} * image->rowBytes, (y & 1) ? 0xAA : 0x55,
                    image->rowBytes);
      }
      break;
    case Pattern::kRepeated:
      // Only the first row is random; the copies below give rows equal to the row above.
      FillRandom(image->pixels, image->rowBytes, seed);
      for (uint32_t y = 1; y < image->height; ++y) {
        std::memcpy(image->pixels + size_t{y} * image->rowBytes, image->pixels, image->rowBytes);
      }
      break;
  }
}

// Images that exercise every run length class: short and long runs, widths
// around byte and word edges, the make-up code limits 1728, 2560 and 2624.
std::vector<RasterImage*> DecoderCases(EngineContext* context) {
  // Sixteen widths times four patterns give 64 images of nine rows. The seed grows with each
  // image, so no two random images share their bits.
  const uint32_t widths[] = {1, 7, 8, 9, 31, 32, 33, 63, 64, 65, 1728, 2560, 2623, 2624, 2700, 5200};
  std::vector<RasterImage*> images;
  uint32_t seed = 1;
  for (uint32_t width : widths) {
    for (Pattern pattern : {Pattern::kRandom, Pattern::kBlack, Pattern::kChecker,
                            Pattern::kRepeated}) {
      RasterImage* image = ImageNew(context, width, 9, 1, 1);
      Paint(image, pattern, seed++);
      images.push_back(image);
    }
  }
  // Sparse random images give long runs of both colours and pass modes.
  for (uint32_t width : {700u, 3000u}) {
    RasterImage* image = ImageNew(context, width, 40, 1, 1);
    FillRandom(image->pixels, size_t{image->rowBytes} * image->height, seed++);
    for (size_t i = 0; i < size_t{image->rowBytes} * image->height; ++i) {
      // A byte stays white 0xFF unless its low seven bits are all zero, one value in 128. That
      // leaves black as scattered eight-pixel runs among long white ones.
      image->pixels[i] = (image->pixels[i] & 0x7F) ? 0xFF : 0x00;
    }
    images.push_back(image);
  }
  return images;
}

TEST_F(CcittTest, PopplerDecodesTheSourceBits) {
  ScratchDir folder;
  std::vector<RasterImage*> images = DecoderCases(context);
  const std::vector<const RasterImage*> sources(images.begin(), images.end());
  // Every image is requested with Group 4 compression, and the listing must name ccitt for the
  // comparison to test this encoder.
  const ImageRoundTrip trip = RoundTripImages(
      context, folder, sources, std::vector<ImageCompression>(images.size(), kImageCcittG4));
  ASSERT_EQ(trip.images.size(), images.size()) << trip.list;
  EXPECT_NE(trip.list.find("ccitt"), std::string::npos);
  for (size_t i = 0; i < images.size(); ++i) {
    EXPECT_EQ(FirstDifference(ExtractedSamples(trip.images[i], images[i]), ExpectedSamples(images[i])), "same")
        << "case " << i << " width " << images[i]->width;
    ImageFree(images[i]);
  }
}

// The coded data as the single strip of a Group 4 TIFF, decoded by libtiff.
std::vector<uint8_t> DecodeWithLibtiff(const std::string& path, const RasterImage* image,
                                       const std::vector<uint8_t>& coded) {
  // The coded bytes are written as the raw strip, and ROWSPERSTRIP equal to the height puts the
  // whole image in strip 0.
  TIFF* out = TIFFOpen(path.c_str(), "w");
  TIFFSetField(out, TIFFTAG_IMAGEWIDTH, image->width);
  TIFFSetField(out, TIFFTAG_IMAGELENGTH, image->height);
  TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, image->height);
  TIFFWriteRawStrip(out, 0, const_cast<uint8_t*>(coded.data()), static_cast<tmsize_t>(coded.size()));
  TIFFClose(out);

  std::vector<uint8_t> decoded(size_t{image->rowBytes} * image->height);
  TIFF* in = TIFFOpen(path.c_str(), "r");
  std::vector<uint8_t> line(TIFFScanlineSize(in));
  for (uint32_t y = 0; y < image->height; ++y) {
    // A failed read stops the loop, leaving the remaining rows zero for the comparison to report.
    if (TIFFReadScanline(in, line.data(), y, 0) < 0) break;
    std::memcpy(decoded.data() + size_t{y} * image->rowBytes, line.data(), image->rowBytes);
  }
  TIFFClose(in);
  return decoded;
}

TEST_F(CcittTest, LibtiffDecodesTheSourceBits) {
  ScratchDir folder;
  // Null handlers keep libtiff from printing errors and warnings during the cases.
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  std::vector<RasterImage*> images = DecoderCases(context);
  for (size_t i = 0; i < images.size(); ++i) {
    const std::vector<uint8_t> decoded =
        DecodeWithLibtiff(folder.File("case.tif"), images[i], Encode(images[i]));
    // MinIsWhite: libtiff's 1 bits are black, as in the extracted PBMs.
    ExtractedImage asExtracted{images[i]->width, images[i]->height, 1, true, decoded};
    EXPECT_EQ(FirstDifference(ExtractedSamples(asExtracted, images[i]), ExpectedSamples(images[i])), "same")
        << "case " << i << " width " << images[i]->width;
    ImageFree(images[i]);
  }
}

}  // namespace
}  // namespace tavex::test
