// JBIG2 image objects read back by Poppler's pdfimages from a saved PDF.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "content/images/image_oracle.h"
#include "content/jbig2/jbig2_pictures.h"
#include "engine/content/images/images.h"
#include "support/engine_fixture.h"
#include "support/page_render.h"
#include "support/pdf_builder.h"

namespace tavex::test {
namespace {

// A 1-bit, 1-component image filled by one contiguous copy, so it relies on rows being (width + 7)
// / 8 bytes apart, as PackRows lays them out.
RasterImage* ImageOf(EngineContext* context, const Picture& picture) {
  RasterImage* image = ImageNew(context, picture.width, picture.height, 1, 1);
  const std::vector<uint8_t> rows = PackRows(picture);
  std::copy(rows.begin(), rows.end(), image->pixels);
  return image;
}

// Cells 18 wide and 24 tall from (2, 2), each holding a 14 × 18 glyph with left and top 3-pixel
// strokes; shape bit 1 adds a right stroke and bit 2 a bottom one, giving four shapes.
Picture Glyphs(uint32_t width, uint32_t height, uint32_t seed, bool speckled) {
  Picture p(width, height);
  std::mt19937 random(seed);
  for (uint32_t top = 2; top + 20 < height; top += 24) {
    for (uint32_t left = 2; left + 16 < width; left += 18) {
      const uint32_t shape = random() % 4;
      for (uint32_t y = 0; y < 18; ++y) {
        for (uint32_t x = 0; x < 14; ++x) {
          if (x < 3 || y < 3 || (shape & 1 && x > 10) || (shape & 2 && y > 14)) p.Set(left + x, top + y);
        }
      }
      // Speckled pictures put a centre dot in about one glyph in three.
      if (speckled && random() % 3 == 0) p.Set(left + 7, top + 9);
    }
  }
  // 1% random noise is then ORed over the whole page, so copies of one shape can differ by stray
  // pixels.
  std::bernoulli_distribution noise(0.01);
  for (auto& pixel : p.black) pixel |= noise(random);
  return p;
}

void FillRect(Picture& p, uint32_t left, uint32_t top, uint32_t width, uint32_t height) {
  for (uint32_t y = top; y < top + height; ++y) {
    for (uint32_t x = left; x < left + width; ++x) p.Set(x, y);
  }
}

void Frame(Picture& p, uint32_t left, uint32_t top, uint32_t width, uint32_t height,
           uint32_t line) {
  FillRect(p, left, top, width, line);
  FillRect(p, left, top + height - line, width, line);
  FillRect(p, left, top, line, height);
  FillRect(p, left + width - line, top, line, height);
}

// The rule starts 3 pixels in, on the middle row when across, otherwise in the middle column.
Picture Rule(uint32_t width, uint32_t height, uint32_t length, uint32_t thickness, bool across) {
  Picture p(width, height);
  if (across)
    FillRect(p, 3, height / 2, length, thickness);
  else
    FillRect(p, width / 2, 3, thickness, length);
  return p;
}

Picture Framed(uint32_t width, uint32_t height, uint32_t line) {
  Picture p(width, height);
  Frame(p, 4, 4, width - 8, height - 8, line);
  return p;
}

// Frames 73 to 77 pixels wide side by side, widest first: the symbols
// arrive out of width order.
Picture FramesAroundSeventyFive() {
  Picture p(420, 50);
  // Frame i is 77 − i wide at x = 2 + 83·i and y = 3 + i, so widths fall from 77 to 73 left to
  // right, with gaps of at least 6 columns.
  for (uint32_t i = 0; i < 5; ++i) Frame(p, 2 + i * 83, 3 + i, 77 - i, 40, 2);
  return p;
}

Picture Diagonal(uint32_t size, bool rising) {
  Picture p(size, size);
  // A stair 2 pixels wide, pixels (i, y) and (i+1, y) for i up to size − 3; rising starts at the
  // bottom-left, with row y = size − 1 − i.
  for (uint32_t i = 0; i + 2 < size; ++i) {
    const uint32_t y = rising ? size - 1 - i : i;
    p.Set(i, y);
    p.Set(i + 1, y);
  }
  return p;
}

Picture AllBlack(uint32_t width, uint32_t height) {
  Picture p(width, height);
  FillRect(p, 0, 0, width, height);
  return p;
}

// Lines of text: five glyph shapes of 11 rows repeated exactly, each line
// underlined by a rule, with a wide heading bar on top.
Picture Text() {
  // Each glyph is 7 × 11, with '#' black.
  static const char* const kGlyphs[5][11] = {
      {"..###..", ".#...#.", "#.....#", "#.....#", "#######", "#.....#", "#.....#", "#.....#",
       "#.....#", "#.....#", "#.....#"},
      {"######.", "#.....#", "#.....#", "######.", "#.....#", "#.....#", "#.....#", "#.....#",
       "#.....#", "#.....#", "######."},
      {".#####.", "#.....#", "#......", "#......", "#......", "#......", "#......", "#......",
       "#......", "#.....#", ".#####."},
      {"#......", "#......", "#......", "#......", "#......", "#......", "#......", "#......",
       "#......", "#......", "#######"},
      {"..#....", ".##....", "#.#....", "..#....", "..#....", "..#....", "..#....", "..#....",
       "..#....", "..#....", "#####.."},
  };
  Picture p(260, 120);
  FillRect(p, 6, 2, 240, 6);
  uint32_t seed = 7;
  for (uint32_t line = 0; line < 4; ++line) {
    const uint32_t top = 14 + line * 26;
    uint32_t x = 6;
    for (uint32_t i = 0; i < 24; ++i) {
      // A fixed linear congruential step; bits 16 and up pick one of the five glyphs, so every run
      // draws the same text.
      seed = seed * 1103515245u + 12345u;
      const uint32_t glyph = (seed >> 16) % 5;
      // When glyph 4 falls on every fifth slot, that slot becomes a 5-pixel space instead of a
      // glyph.
      if (glyph == 4 && i % 5 == 4) {  // a word space
        x += 5;
        continue;
      }
      for (uint32_t y = 0; y < 11; ++y) {
        for (uint32_t gx = 0; gx < 7; ++gx) {
          if (kGlyphs[glyph][y][gx] == '#') p.Set(x + gx, top + y);
        }
      }
      // 7-pixel glyphs on a 9-pixel pitch leave 2-pixel gaps.
      x += 9;
    }
    // The underline runs three rows clear of the glyphs, from x 6 to the current x − 1, so it also
    // spans the gap after the last glyph.
    FillRect(p, 6, top + 14, x - 6, 1);
  }
  return p;
}

// The images of the document as MuPDF decodes them, in object order.
std::vector<Picture> ExtractWithMutool(const ScratchDir& folder, const std::string& pdfPath) {
  // mutool writes image-* files into the scratch folder; they are taken in file-name order, and
  // ImageMagick thresholds each to PBM so ParsePbm can read it.
  RunCommand("cd '" + folder.path() + "' && mutool extract '" + pdfPath + "' > /dev/null 2>&1");
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    if (entry.path().filename().string().rfind("image-", 0) == 0) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<Picture> pictures;
  for (const std::string& file : files) {
    const std::string pbm = file + ".pbm";
    RunCommand("convert '" + file + "' -threshold 50% '" + pbm + "' 2>&1");
    Picture picture = ParsePbm(ReadFileBytes(pbm));
    pictures.push_back(picture);
  }
  return pictures;
}

class Jbig2ImageTest : public EngineTest {};

// Wide and tall shapes, lone ones and many of one kind: Poppler, MuPDF and
// jbig2dec all decode each stream to the very pixels of the picture.
TEST_F(Jbig2ImageTest, EveryReaderDecodesTheSourceBitForBit) {
  const struct {
    const char* name;
    Picture picture;
  } cases[] = {
      {"thin rule across", Rule(300, 9, 280, 1, true)},
      {"wide rule across", Rule(400, 30, 390, 10, true)},
      {"rule down", Rule(20, 200, 190, 1, false)},
      {"frame", Framed(200, 120, 3)},
      {"frames 73 to 77 wide", FramesAroundSeventyFive()},
      {"falling diagonal", Diagonal(160, false)},
      {"rising diagonal", Diagonal(150, true)},
      {"all black", AllBlack(97, 61)},
      {"text", Text()},
  };
  ScratchDir folder;
  std::vector<RasterImage*> images;
  std::vector<const RasterImage*> sources;
  for (const auto& c : cases) {
    images.push_back(ImageOf(context, c.picture));
    sources.push_back(images.back());
  }
  // All cases go into one PDF; sources views the same images, which images owns and frees at the
  // end.
  const ImageRoundTrip trip = RoundTripImages(
      context, folder, sources, std::vector<ImageCompression>(sources.size(), kImageJbig2));
  const std::vector<Picture> mupdf = ExtractWithMutool(folder, trip.pdfPath);
  ASSERT_EQ(trip.images.size(), sources.size()) << trip.list;
  ASSERT_EQ(mupdf.size(), sources.size());
  // pdftoppm draws the page as it draws the same pictures stored uncompressed.
  ScratchDir flateFolder;
  const ImageRoundTrip flate = RoundTripImages(
      context, flateFolder, sources, std::vector<ImageCompression>(sources.size(), kImageFlate));
  // Page 1 of both PDFs is rendered with the same settings; equal gray pixels show the JBIG2
  // objects draw exactly like their Flate twins.
  const GrayImage drawn = RenderPage(trip.pdfPath, 1, 144);
  const GrayImage expected = RenderPage(flate.pdfPath, 1, 144);
  ASSERT_GT(drawn.width, 0);
  EXPECT_TRUE(drawn.pixels == expected.pixels);
  for (size_t i = 0; i < sources.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    // Each image is checked three ways against the exact source: the samples pdfimages extracted,
    // MuPDF's PBM, and a direct jbig2dec decode of the encoder's stream.
    EXPECT_EQ(FirstDifference(ExtractedSamples(trip.images[i], sources[i]),
                              ExpectedSamples(sources[i])),
              "same");
    EXPECT_TRUE(mupdf[i] == cases[i].picture);
    const Decoded decoded = DecodeJbig2(EncodeJbig2(context, cases[i].picture));
    EXPECT_EQ(decoded.status, 0) << decoded.diagnostics;
    EXPECT_TRUE(decoded.picture == cases[i].picture);
  }
  for (RasterImage* image : images) ImageFree(image);
}

TEST_F(Jbig2ImageTest, PdfimagesReadsTheEncodersReconstruction) {
  ScratchDir folder;
  // Noisy glyphs allow near matches, so the expected pixels come from Reconstruct rather than the
  // source; the 17 × 9 picture has no black pixels at all.
  const std::vector<Picture> pictures = {Glyphs(203, 77, 1, false), Glyphs(150, 100, 2, true),
                                         Picture(17, 9)};
  std::vector<RasterImage*> images;
  std::vector<const RasterImage*> sources;
  for (const Picture& picture : pictures) {
    images.push_back(ImageOf(context, picture));
    sources.push_back(images.back());
  }
  const ImageRoundTrip trip = RoundTripImages(
      context, folder, sources, std::vector<ImageCompression>(pictures.size(), kImageJbig2));
  ASSERT_EQ(trip.images.size(), pictures.size()) << trip.list;
  // The pdfimages listing must name the jbig2 encoding.
  EXPECT_NE(trip.list.find("jbig2"), std::string::npos) << trip.list;
  for (size_t i = 0; i < pictures.size(); ++i) {
    RasterImage* expected = ImageOf(context, Reconstruct(context, pictures[i]));
    EXPECT_EQ(FirstDifference(ExtractedSamples(trip.images[i], expected), ExpectedSamples(expected)),
              "same")
        << "image " << i;
    ImageFree(expected);
  }
  int status = 0;
  // qpdf's structural check of the whole file must exit with status 0.
  RunCommand("qpdf --check '" + trip.pdfPath + "' > /dev/null 2>&1", &status);
  EXPECT_EQ(status, 0);
  for (RasterImage* image : images) ImageFree(image);
}

}  // namespace
}  // namespace tavex::test
