// JBIG2 image objects read back by Poppler's pdfimages from a saved PDF.
#include <gtest/gtest.h>

#include <random>

#include "content/images/image_oracle.h"
#include "content/jbig2/jbig2_pictures.h"
#include "engine/content/images/images.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"

namespace tavex::test {
namespace {

RasterImage* ImageOf(EngineContext* context, const Picture& picture) {
  RasterImage* image = ImageNew(context, picture.width, picture.height, 1, 1);
  const std::vector<uint8_t> rows = PackRows(picture);
  std::copy(rows.begin(), rows.end(), image->pixels);
  return image;
}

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
      if (speckled && random() % 3 == 0) p.Set(left + 7, top + 9);
    }
  }
  std::bernoulli_distribution noise(0.01);
  for (auto& pixel : p.black) pixel |= noise(random);
  return p;
}

class Jbig2ImageTest : public EngineTest {};

TEST_F(Jbig2ImageTest, PdfimagesReadsTheEncodersReconstruction) {
  ScratchDir folder;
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
  EXPECT_NE(trip.list.find("jbig2"), std::string::npos) << trip.list;
  for (size_t i = 0; i < pictures.size(); ++i) {
    RasterImage* expected = ImageOf(context, Reconstruct(context, pictures[i]));
    EXPECT_EQ(FirstDifference(ExtractedSamples(trip.images[i], expected), ExpectedSamples(expected)),
              "same")
        << "image " << i;
    ImageFree(expected);
  }
  int status = 0;
  RunCommand("qpdf --check '" + trip.pdfPath + "' > /dev/null 2>&1", &status);
  EXPECT_EQ(status, 0);
  for (RasterImage* image : images) ImageFree(image);
}

}  // namespace
}  // namespace tavex::test
