/*
 * Writes picture files in many formats with ImageMagick once per suite, into a scratch folder
 * shared by all tests, together with ImageMagick's own raw decode of each. It then checks the
 * engine's loaders against those decodes and saves the lossless loads to a PDF with Flate,
 * expecting them back unchanged. Further tests count and choose TIFF pages, check the error codes
 * of refused, damaged and cut files, and append one picture to a document from a file and from
 * memory.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "content/images/image_oracle.h"
#include "engine/content/importers/importers.h"
#include "engine/content/jpeg/jpeg.h"
#include "support/document_fixture.h"
#include "support/pdf_builder.h"

namespace tavex::test {
namespace {

// A picture made by ImageMagick from one deterministic plasma, and what the
// engine must load it as.
struct Fixture {
  const char* name;
  const char* convert;  // options and output format of `convert`
  uint32_t components;
  uint32_t bits;
  int tolerance;  // largest sample difference to ImageMagick's decode
};

// Every fixture is 41x27 and is loaded as page 0; a tolerance of 0 also puts the loaded image into
// the PDF round trip.
const Fixture kFixtures[] = {
    {"bmp-core.bmp", "bmp2:", 3, 8, 0},
    {"bmp-v3.bmp", "bmp3:", 3, 8, 0},
    {"bmp-v4.bmp", "-define bmp:format=bmp4 bmp:", 3, 8, 0},
    {"bmp-v5.bmp", "bmp:", 3, 8, 0},
    // The engine scales 5- and 6-bit fields by integer division; ImageMagick
    // rounds.
    {"bmp-565.bmp", "-define bmp:subtype=RGB565 bmp:", 3, 8, 1},
    {"bmp-555.bmp", "-define bmp:subtype=RGB555 bmp3:", 3, 8, 1},
    {"bmp-32.bmp", "-alpha on -channel A -evaluate set 50% -define bmp:format=bmp4 bmp:", 3, 8, 1},
    {"bmp-rle8.bmp", "-colors 16 -type palette -compress RLE bmp3:", 3, 8, 0},
    {"bmp-4bit.bmp", "-colors 16 -type palette -depth 4 bmp3:", 3, 8, 0},
    {"bmp-1bit.bmp", "-colorspace gray -threshold 50% -colors 2 bmp3:", 1, 1, 0},
    {"bmp-topdown.bmp", "-flip -define bmp:top-down=true bmp3:", 3, 8, 0},
    // libpng drops the low byte of 16-bit samples; ImageMagick rounds.
    {"png-16.png", "-depth 16 png48:", 3, 8, 1},
    {"png-palette.png", "-colors 20 png8:", 3, 8, 0},
    {"png-gray-alpha.png", "-colorspace gray -alpha on -channel A -evaluate set 40% "
                           "-define png:color-type=4 png:", 1, 8, 1},
    {"png-interlaced.png", "-interlace PNG png24:", 3, 8, 0},
    {"png-gray2.png", "-colorspace gray -depth 2 -define png:bit-depth=2 png:", 1, 8, 0},
    {"tiff-lzw.tif", "-depth 8 -compress LZW tiff:", 3, 8, 0},
    {"tiff-g4.tif", "-colorspace gray -threshold 50% -colors 2 -compress Group4 tiff:", 1, 1, 0},
    {"tiff-gray.tif", "-colorspace gray -depth 8 -compress zip tiff:", 1, 8, 0},
    {"jpeg-baseline.jpg", "-quality 90 jpg:", 3, 8, 3},
    {"jpeg-progressive.jpg", "-interlace JPEG -quality 90 jpg:", 3, 8, 3},
    {"jpeg-gray.jpg", "-colorspace gray jpg:", 1, 8, 3},
    {"jpeg-cmyk.jpg", "-colorspace CMYK jpg:", 4, 8, 3},
};

// Pictures a raster image cannot hold, refused with their reader's code.
struct Refused {
  const char* name;
  const char* convert;
  ErrorCode expected;
};

// These files are written in the same ImageMagick run as the fixtures and are read again in
// RefusedAndDamagedFiles.
const Refused kRefused[] = {
    {"tiled.tif", "-depth 8 -define tiff:tile-geometry=16x16 tiff:", err::kTiffTiled},
    {"planar.tif", "-depth 8 -interlace plane tiff:", err::kTiffSeparatePlanes},
    {"16bit.tif", "-depth 16 tiff:", err::kTiffSampleSize},
};

class ImportersTest : public DocumentTest {
 protected:
  // Every fixture is made by one run of ImageMagick from one plasma and
  // decoded by one more (process start-up is most of its time); settings
  // given inside parentheses end with them.
  static void SetUpTestSuite() {
    folder_ = new ScratchDir;
    // make grows into one command: the seeded plasma, then one parenthesized write per file.
    // decode starts from an xc: placeholder and adds one read, flatten and write per fixture.
    std::string make = "convert -respect-parentheses -seed 4 -size 41x27 plasma:";
    std::string decode = "convert -respect-parentheses xc:";
    for (const Fixture& fixture : kFixtures) {
      make += Write(fixture.name, fixture.convert);
      // PGM also for bilevel pictures: ImageMagick's PBM writer dithers
      // and takes seconds.
      const char* format = fixture.components == 4 ? "cmyk:"
                           : fixture.components == 1 ? "pgm:"
                                                     : "ppm:";
      // Transparent pixels show white, as the engine composites them.
      decode += " \\( '" + Path(fixture.name) +
                "' -background white -alpha remove -depth 8 -write " + format + "'" +
                Path(fixture.name) + ".decoded' \\) +delete";
    }
    for (const Refused& refused : kRefused) make += Write(refused.name, refused.convert);
    int status = 0;
    // Writing to null: discards the image left at the end, and stderr joins the captured output.
    RunCommand(make + " null: 2>&1", &status);
    ASSERT_EQ(status, 0);
    RunCommand(decode + " null: 2>&1", &status);
    ASSERT_EQ(status, 0);
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  // A copy of the plasma written with the fixture's options and dropped.
  // Without dithering, ImageMagick's colour reduction takes milliseconds.
  static std::string Write(const std::string& name, const std::string& options) {
    // The last space-separated word is the output format and the rest are settings: "-colors 16
    // -type palette -depth 4 bmp3:" gives format "bmp3:", and "bmp2:" alone gives no settings.
    const size_t space = options.rfind(' ');
    const std::string format = space == std::string::npos ? options : options.substr(space + 1);
    const std::string settings = space == std::string::npos ? "" : options.substr(0, space);
    // +clone copies the plasma so every file starts from the same picture, and +delete drops the
    // copy afterwards.
    return " \\( +clone +dither " + settings + " -write " + format + "'" + Path(name) +
           "' \\) +delete";
  }

  static std::string Path(const std::string& name) { return folder_->File(name); }

  // ImageMagick's own decode, as raw samples in the engine's layout.
  static std::vector<uint8_t> MagickDecode(const Fixture& fixture) {
    const std::string decoded = Path(fixture.name) + ".decoded";
    // CMYK has no Netpbm form, so the decoded file already holds four raw samples per pixel.
    if (fixture.components == 4) {
      const std::string raw = ReadFileBytes(decoded);
      return std::vector<uint8_t>(raw.begin(), raw.end());
    }
    const ExtractedImage gray = ReadNetpbm(decoded);
    if (fixture.bits != 1) return gray.samples;
    // Packed as the engine's rows: white levels are 1 bits.
    const size_t rowBytes = (gray.width + 7) / 8;
    std::vector<uint8_t> packed(rowBytes * gray.height, 0);
    for (uint32_t y = 0; y < gray.height; ++y) {
      for (uint32_t x = 0; x < gray.width; ++x) {
        // Levels of 128 and above count as white.
        if (gray.samples[size_t{y} * gray.width + x] >= 128) {
          packed[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
      }
    }
    return packed;
  }

  // Created in SetUpTestSuite and deleted in TearDownTestSuite, so Path works only while the suite
  // runs.
  static ScratchDir* folder_;
};

ScratchDir* ImportersTest::folder_ = nullptr;

int WorstDifference(const RasterImage* image, const std::vector<uint8_t>& expected) {
  // A size mismatch returns 1000, above every tolerance, so the check always fails.
  if (expected.size() != size_t{image->rowBytes} * image->height) return 1000;
  int worst = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    // For 1-bit images the last byte of each row is compared only on its used high bits, so
    // padding bits do not count: width 41 leaves 1 bit, keep 0x80. Any mismatch there counts as
    // 255.
    if (image->bitsPerComponent == 1 && (i + 1) % image->rowBytes == 0 && image->width % 8) {
      const auto keep = static_cast<uint8_t>(0xFF << (8 - image->width % 8));
      if ((image->pixels[i] & keep) != (expected[i] & keep)) worst = 255;
      continue;
    }
    // Elsewhere bytes are compared numerically, so any change in a packed 1-bit byte exceeds a
    // tolerance of 0.
    worst = std::max(worst, std::abs(int{image->pixels[i]} - int{expected[i]}));
  }
  return worst;
}

TEST_F(ImportersTest, FilesLoadAsImageMagickDecodesThem) {
  std::vector<RasterImage*> lossless;
  for (const Fixture& fixture : kFixtures) {
    const std::string path = Path(fixture.name);
    RasterImage* image = nullptr;
    const ErrorCode code =
        RaisedBy(context, [&] { image = ImageLoadFile(context, path.c_str(), 0); });
    // ASSERT stops the test on a failed load, so image is never used as null below.
    ASSERT_EQ(code, 0u) << fixture.name;
    EXPECT_EQ(image->width, 41u) << fixture.name;
    EXPECT_EQ(image->height, 27u) << fixture.name;
    EXPECT_EQ(image->components, fixture.components) << fixture.name;
    EXPECT_EQ(image->bitsPerComponent, fixture.bits) << fixture.name;
    EXPECT_LE(WorstDifference(image, MagickDecode(fixture)), fixture.tolerance) << fixture.name;
    // Only lossless fixtures are kept, because their loaded samples must come back from the PDF
    // byte for byte.
    if (fixture.tolerance == 0) {
      lossless.push_back(image);
    } else {
      ImageFree(image);
    }
  }
  // Imported with Flate, the pictures come out of the PDF unchanged.
  const std::vector<const RasterImage*> sources(lossless.begin(), lossless.end());
  // Every kept image is imported with Flate. Each extracted image is compared with its source's
  // expected samples, and the sources are freed only after the comparison.
  const ImageRoundTrip trip = RoundTripImages(
      context, *folder_, sources, std::vector<ImageCompression>(sources.size(), kImageFlate));
  ASSERT_EQ(trip.images.size(), sources.size()) << trip.list;
  for (size_t i = 0; i < sources.size(); ++i) {
    EXPECT_EQ(FirstDifference(ExtractedSamples(trip.images[i], sources[i]),
                              ExpectedSamples(sources[i])),
              "same")
        << "image " << i;
    ImageFree(lossless[i]);
  }
}

TEST_F(ImportersTest, TiffPagesAreCountedAndChosen) {
  const std::string path = folder_->File("pages.tif");
  // The two frames differ in size, so the width shows which page was loaded.
  RunCommand("convert -size 5x4 xc:red -size 7x3 xc:blue -depth 8 tiff:'" + path + "' 2>&1");
  EXPECT_EQ(TiffCountImagesFile(context, path.c_str()), 2u);
  RasterImage* second = ImageLoadFile(context, path.c_str(), 1);
  EXPECT_EQ(second->width, 7u);
  // Samples are RGB, so byte 2 is the blue of the first pixel.
  EXPECT_EQ(second->pixels[2], 255);  // blue
  ImageFree(second);
  // Index 2 is past the two pages and must raise the out-of-bound code.
  EXPECT_EQ(RaisedBy(context, [&] { ImageLoadFile(context, path.c_str(), 2); }),
            err::kOutOfBound);
  const std::string bytes = ReadFileBytes(path);
  EXPECT_EQ(TiffCountImagesMemory(context, bytes.data(), static_cast<uint32_t>(bytes.size())),
            2u);
}

TEST_F(ImportersTest, RefusedAndDamagedFiles) {
  struct Case {
    const char* name;
    std::string bytes;
    ErrorCode expected;
  };
  // A signature with nothing after it must give its format's load code. Empty input is expected to
  // give the JPEG code, and a GIF header the unsupported-format code.
  std::vector<Case> cases = {
      {"empty", "", err::kLoadJpegFile},
      {"not BM", "BX" + std::string(60, '\0'), err::kLoadBmpFile},
      {"PNG signature only", "\x89PNG\r\n\x1a\n", err::kLoadPngFile},
      {"TIFF header only", std::string("II*\0\x08\0\0\0", 8), err::kLoadTiffFile},
      {"JPEG start only", "\xFF\xD8\xFF", err::kLoadJpegFile},
      {"GIF", "GIF89a\x29\0\x1b\0", err::kNotSupportedImageFormat},
  };
  for (const Refused& refused : kRefused) {
    cases.push_back({refused.name, ReadFileBytes(Path(refused.name)), refused.expected});
  }
  // ImageMagick writes no RLE4; the 4-bit file relabelled as one stands in.
  std::string rle4 = ReadFileBytes(Path("bmp-4bit.bmp"));
  // Byte 30 is the low byte of the BMP compression field. It follows 14 bytes of file header and
  // 16 bytes of size, width, height, planes and bit count (4 + 4 + 4 + 2 + 2). Here it is set to 2
  // for RLE4; below, 3 marks bit fields on 24-bit data.
  rle4[30] = 2;
  cases.push_back({"RLE4", rle4, err::kUnsupportedBitmapCompression});
  std::string bitfields24 = ReadFileBytes(Path("bmp-v3.bmp"));
  bitfields24[30] = 3;
  cases.push_back({"bit fields at 24 bits", bitfields24, err::kUnsupportedBitmapCompression});
  for (const Case& c : cases) {
    // Any image that does load is freed inside the lambda; only the raised code is checked.
    const ErrorCode code = RaisedBy(context, [&] {
      ImageFree(
          ImageLoadMemory(context, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), 0));
    });
    EXPECT_EQ(code, c.expected) << c.name;
  }
}

// An uncompressed 8-bit gray TIFF in one strip, directory first.
std::string DirectoryFirstTiff(uint32_t width, uint32_t height) {
  // Little-endian header with the directory at offset 8, written right after it.
  std::string file("II*\0", 4);
  const auto put16 = [&](uint32_t value) {
    file += static_cast<char>(value & 0xFF);
    file += static_cast<char>(value >> 8);
  };
  const auto put32 = [&](uint32_t value) {
    put16(value & 0xFFFF);
    put16(value >> 16);
  };
  put32(8);
  const uint32_t entries = 9;
  // The header (8), entry count (2), nine 12-byte entries and the 4-byte next-directory offset put
  // the pixels at 122.
  const uint32_t dataOffset = 8 + 2 + entries * 12 + 4;
  put16(entries);
  // Each row holds a tag, a type and a value. The count is always 1, so each value fits inside its
  // entry.
  const uint32_t tags[entries][3] = {
      {256, 4, width},  {257, 4, height},      {258, 3, 8},
      {259, 3, 1},      {262, 3, 1},           {273, 4, dataOffset},
      {277, 3, 1},      {278, 4, height},      {279, 4, width * height},
  };
  for (const auto& tag : tags) {
    put16(tag[0]);
    put16(tag[1]);
    put32(1);
    // Type 3 values take 2 bytes and are padded with two zeros to fill the 4-byte value field.
    if (tag[1] == 3) {
      put16(tag[2]);
      put16(0);
    } else {
      put32(tag[2]);
    }
  }
  // A next-directory offset of 0 ends the chain after one page.
  put32(0);
  // Sample i is i * 7 cut to a byte, so sample 1 is the 7 the test checks.
  for (uint32_t i = 0; i < width * height; ++i) file += static_cast<char>(i * 7);
  return file;
}

TEST_F(ImportersTest, TruncatedFilesGiveTheirCodes) {
  const std::string whole = DirectoryFirstTiff(40, 30);
  // The whole file must load before its cut copies are tried.
  RasterImage* tiff = ImageLoadMemory(context, whole.data(), static_cast<uint32_t>(whole.size()), 0);
  EXPECT_EQ(tiff->pixels[1], 7);
  ImageFree(tiff);

  struct Case {
    const char* name;
    ErrorCode expected;
  };
  // ImageMagick's TIFFs keep their directory at the end; this one has it at
  // the start, so a cut file opens and its rows are what is missing.
  const Case cases[] = {
      {"bmp-v3.bmp", err::kLoadBmpFile},
      {"png-interlaced.png", err::kLoadPngFile},
      {"directory-first.tif", err::kLoadTiffFile},
  };
  for (const Case& c : cases) {
    const std::string bytes =
        c.expected == err::kLoadTiffFile ? DirectoryFirstTiff(40, 30) : ReadFileBytes(Path(c.name));
    // Each file is cut to 20 bytes, half its size and all but 20 bytes, and every cut must raise
    // its format's load code.
    for (size_t keep : {size_t{20}, bytes.size() / 2, bytes.size() - 20}) {
      const ErrorCode code = RaisedBy(context, [&] {
        ImageFree(ImageLoadMemory(context, bytes.data(), static_cast<uint32_t>(keep), 0));
      });
      EXPECT_EQ(code, c.expected) << c.name << " cut to " << keep;
    }
  }
  // A truncated JPEG ends with an end-of-image marker: it loads, its lost
  // rows filled by libjpeg.
  const std::string jpeg = ReadFileBytes(Path("jpeg-baseline.jpg"));
  // Half the JPEG still loads at full height; only the height is checked, not the samples.
  RasterImage* image =
      ImageLoadMemory(context, jpeg.data(), static_cast<uint32_t>(jpeg.size() / 2), 0);
  EXPECT_EQ(image->height, 27u);
  ImageFree(image);
}

TEST_F(ImportersTest, AppendingFromFilesAndMemory) {
  const std::string path = Path("png-interlaced.png");
  // The same PNG is appended twice, once with DCT and once with Flate, and indices count from 0 in
  // append order.
  const uint32_t fromFile = DocAppendImageFile(document, path.c_str(), 0, kImageDct);
  const std::string bytes = ReadFileBytes(path);
  const uint32_t fromMemory = DocAppendImageMemory(
      document, bytes.data(), static_cast<uint32_t>(bytes.size()), 0, kImageFlate);
  EXPECT_EQ(fromFile, 0u);
  EXPECT_EQ(fromMemory, 1u);
  // A missing file raises kCannotOpenFile, and the count staying at 2 shows it added nothing.
  EXPECT_EQ(RaisedBy(context, [&] {
              DocAppendImageFile(document, folder_->File("missing.png").c_str(), 0, kImageFlate);
            }),
            err::kCannotOpenFile);
  EXPECT_EQ(DocGetImageCount(document), 2u);
}

}  // namespace
}  // namespace tavex::test
