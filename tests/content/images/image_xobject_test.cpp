/*
 * Tests XObjects built from raster images. A table fixes which compression each image kind accepts
 * and which error code it raises. The dictionary text is checked per compression, including a
 * Length equal to the stream size. Six images go through Poppler, compared exactly for the
 * lossless encodings and within a tolerance for JPEG. Row byte counts, row access bounds and
 * resizing are checked directly on images.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "content/images/image_oracle.h"
#include "engine/content/images/images.h"
#include "support/document_fixture.h"

namespace tavex::test {
namespace {

// The enumerators index kKinds and the columns of the expected-error table, so all three must keep
// the same order.
enum Kind { kBilevel, kGray, kPalette, kRgb, kCmyk };

struct KindShape {
  const char* name;
  uint32_t bits;
  uint32_t components;
};

// A palette picture reaches the engine as 8-bit RGB (palettes are expanded
// on capture and on import), so it is an RGB image here.
constexpr KindShape kKinds[] = {
    {"1-bit", 1, 1}, {"8-bit gray", 8, 1}, {"palette", 8, 3}, {"RGB", 8, 3}, {"CMYK", 8, 4},
};

class ImageXObjectTest : public DocumentTest {
 protected:
  // Each byte is random from the seed. The palette kind is then narrowed to the levels 0, 85, 170
  // and 255.
  RasterImage* Make(Kind kind, uint32_t width = 12, uint32_t height = 7, uint32_t seed = 3) {
    const KindShape& shape = kKinds[kind];
    RasterImage* image = ImageNew(context, width, height, shape.bits, shape.components);
    FillRandom(image->pixels, size_t{image->rowBytes} * height, seed);
    if (kind == kPalette) {
      // Four colours only, as a palette would give.
      for (size_t i = 0; i < size_t{image->rowBytes} * height; ++i) {
        image->pixels[i] = static_cast<uint8_t>((image->pixels[i] & 3) * 85);
      }
    }
    return image;
  }
};

TEST_F(ImageXObjectTest, CompressionAgainstImageKind) {
  constexpr ErrorCode kOk = 0;
  // The rows are in the order of the compression values 0 to 3, which the loop casts directly. The
  // columns follow Kind.
  const ErrorCode expected[4][5] = {
      /* Flate */ {kOk, kOk, kOk, kOk, kOk},
      /* DCT   */ {err::kBwImageJpegCompression, kOk, kOk, kOk, kOk},
      /* JBIG2 */ {kOk, err::kColorImageBwCompression,
                   err::kColorImageBwCompression, err::kColorImageBwCompression,
                   err::kColorImageBwCompression},
      /* CCITT */ {kOk, err::kColorImageBwCompression, err::kColorImageBwCompression,
                   err::kColorImageBwCompression, err::kColorImageBwCompression},
  };
  for (int compression = 0; compression < 4; ++compression) {
    for (int kind = 0; kind < 5; ++kind) {
      RasterImage* image = Make(static_cast<Kind>(kind));
      const uint32_t before = DocGetImageCount(document);
      const ErrorCode code = RaisedBy(context, [&] {
        DocAppendImage(image, document, static_cast<ImageCompression>(compression));
      });
      EXPECT_EQ(code, expected[compression][kind])
          << "compression " << compression << ", " << kKinds[kind].name;
      // The count grows by exactly one on success and stays unchanged when the append raises.
      EXPECT_EQ(DocGetImageCount(document), before + (code == kOk ? 1 : 0));
      ImageFree(image);
    }
  }
}

TEST_F(ImageXObjectTest, DictionaryEntriesByCompression) {
  RasterImage* bilevel = Make(kBilevel, 10, 3);
  RasterImage* gray = Make(kGray, 10, 3);
  RasterImage* cmyk = Make(kCmyk, 10, 3);
  struct Case {
    const RasterImage* image;
    ImageCompression compression;
    const char* start;  // the dictionary up to Length
    const char* rest;   // from ColorSpace on
  };
  const Case cases[] = {
      {bilevel, kImageCcittG4,
       "<</Filter[ /CCITTFaxDecode]/DecodeParms[ <</K -1/Columns 10/Rows 3/BlackIs1 false>>]"
       "/BitsPerComponent 1/Type/XObject/Length ",
       "/ColorSpace/DeviceGray/Subtype/Image/Width 10/Height 3>>"},
      {bilevel, kImageJbig2, "<</Filter/JBIG2Decode/DecodeParms<</JBIG2Globals ",
       "/ColorSpace/DeviceGray/Subtype/Image/Width 10/Height 3>>"},
      {gray, kImageDct, "<</Filter/DCTDecode/BitsPerComponent 8/Type/XObject/Length ",
       "/ColorSpace/DeviceGray/Subtype/Image/Width 10/Height 3>>"},
      {cmyk, kImageFlate, "<</Filter/FlateDecode/Length ",
       "/ColorSpace/DeviceCMYK/Subtype/Image/Width 10/Height 3>>"},
  };
  for (const Case& c : cases) {
    CosObject* xobject = ImageMakeXObject(document, c.image, c.compression);
    const std::string dict = WrittenText(CosStreamGetDict(xobject));
    // A rfind from position 0 checks only the prefix. The JBIG2 prefix stops before the globals
    // reference, whose object number varies.
    EXPECT_EQ(dict.rfind(c.start, 0), 0u) << dict;
    EXPECT_NE(dict.find(c.rest), std::string::npos) << dict;
    const std::string length = "/Length " + std::to_string(StreamGetSize(CosStreamGetData(xobject)));
    EXPECT_NE(dict.find(length), std::string::npos) << dict;
  }
  ImageFree(bilevel);
  ImageFree(gray);
  ImageFree(cmyk);
}

TEST_F(ImageXObjectTest, PopplerReadsBackEveryEncoding) {
  ScratchDir folder;
  // Widths 37, 33 and 31 are not multiples of 8, which exercises row padding. The first four
  // images are lossless, and the last two go to DCT.
  std::vector<RasterImage*> images = {Make(kBilevel, 37, 11), Make(kGray, 33, 9),
                                      Make(kRgb, 31, 8),      Make(kBilevel, 64, 5),
                                      Make(kGray, 40, 40),    Make(kRgb, 48, 32)};
  // Smooth pictures for DCT, whose loss on noise would hide the check.
  for (RasterImage* image : {images[4], images[5]}) {
    for (uint32_t y = 0; y < image->height; ++y) {
      uint8_t* row = ImageGetRow(image, y);
      for (uint32_t i = 0; i < image->rowBytes; ++i) {
        // Byte i of row y gets 2y + 2·pixel + 40·channel. The largest value, in the 48×32 RGB
        // image, is 62 + 94 + 80 = 236, so nothing wraps.
        row[i] = static_cast<uint8_t>(2 * y + 2 * (i / image->components) + 40 * (i % image->components));
      }
    }
  }
  DocSetJpegQuality(document, 95);
  const std::vector<ImageCompression> compressions = {kImageFlate, kImageFlate, kImageFlate,
                                                      kImageCcittG4, kImageDct, kImageDct};
  const std::vector<const RasterImage*> sources(images.begin(), images.end());
  const ImageRoundTrip trip = RoundTripImages(context, folder, sources, compressions);
  ASSERT_EQ(trip.images.size(), images.size()) << trip.list;
  // pdfimages -list names Flate images "image", CCITT "ccitt" and DCT "jpeg".
  for (const char* encoding : {"image", "ccitt", "jpeg"}) {
    EXPECT_NE(trip.list.find(encoding), std::string::npos) << trip.list;
  }
  for (size_t i = 0; i < 4; ++i) {
    // Flate and CCITT are lossless, so the first four images must match byte for byte after
    // normalising both sides.
    EXPECT_EQ(FirstDifference(ExtractedSamples(trip.images[i], images[i]), ExpectedSamples(images[i])),
              "same")
        << "image " << i;
  }
  for (size_t i = 4; i < images.size(); ++i) {
    const std::vector<uint8_t> expected = ExpectedSamples(images[i]);
    const std::vector<uint8_t> actual = ExtractedSamples(trip.images[i], images[i]);
    ASSERT_EQ(actual.size(), expected.size());
    int worst = 0;
    for (size_t s = 0; s < expected.size(); ++s) {
      worst = std::max(worst, std::abs(int{actual[s]} - int{expected[s]}));
    }
    // At quality 95 on a smooth gradient, no sample may be off by more than 12.
    EXPECT_LE(worst, 12) << "image " << i;
  }
  for (RasterImage* image : images) ImageFree(image);
}

TEST_F(ImageXObjectTest, RowsAndSizes) {
  RasterImage* bilevel = ImageNew(context, 10, 2, 1, 1);
  RasterImage* rgb = ImageNew(context, 10, 2, 8, 3);
  // Ten 1-bit pixels round up to 2 bytes. Ten RGB pixels at 8 bits take 30.
  EXPECT_EQ(bilevel->rowBytes, 2u);
  EXPECT_EQ(rgb->rowBytes, 30u);
  EXPECT_EQ(ImageGetRow(rgb, 1), rgb->pixels + 30);
  // The image has 2 rows, so row 2 is out of range.
  EXPECT_EQ(RaisedBy(context, [&] { ImageGetRow(rgb, 2); }), err::kOutOfBound);
  ImageResize(rgb, 3, 4, 8, 4);
  EXPECT_EQ(ImageGetWidth(rgb), 3u);
  EXPECT_EQ(ImageGetHeight(rgb), 4u);
  EXPECT_EQ(ImageGetComponents(rgb), 4u);
  EXPECT_EQ(ImageGetBitsPerComponent(rgb), 8u);
  // After resizing, 3 pixels of 4 components each make 12 bytes per row.
  EXPECT_EQ(rgb->rowBytes, 12u);
  RasterImage* empty = ImageNew(context, 0, 5, 8, 3);
  // A zero width allocates no pixel buffer, and freeing the image still works.
  EXPECT_EQ(empty->pixels, nullptr);
  ImageFree(empty);
  ImageFree(bilevel);
  ImageFree(rgb);
}

}  // namespace
}  // namespace tavex::test
