// Pictures with palettes, transparency and coloured two-colour palettes,
// made in the test, imported and read back from the saved PDF by Poppler's
// pdfimages: each shows its source's colours, transparent parts over white.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "content/images/image_oracle.h"
#include "engine/content/images/images.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"

namespace tavex::test {
namespace {

constexpr uint32_t kWidth = 4;
constexpr uint32_t kHeight = 3;

// R G B A per pixel, rows from the top: opaque colours, half and faint
// transparency, and fully transparent pixels that store dark colours.
const uint8_t kTranslucent[kWidth * kHeight * 4] = {
    255, 0,   0,   255, 0,   255, 0,   255, 0,   0,   255, 255, 0,   0,   0,   0,
    200, 100, 50,  128, 255, 255, 255, 64,  0,   0,   0,   128, 10,  20,  30,  255,
    0,   0,   128, 255, 255, 255, 0,   200, 90,  90,  90,  0,   255, 0,   255, 32,
};

// The same colours, each pixel either opaque or fully transparent, for
// palettes with transparency entries.
const uint8_t kOnOff[kWidth * kHeight * 4] = {
    255, 0,   0,   255, 0,   255, 0,   255, 0,   0,   255, 255, 0,   0,   0,   0,
    200, 100, 50,  255, 255, 255, 255, 255, 0,   0,   0,   0,   10,  20,  30,  255,
    0,   0,   128, 255, 255, 255, 0,   255, 90,  90,  90,  0,   255, 0,   255, 255,
};

const uint8_t kCmyk[kWidth * kHeight * 4] = {
    255, 0,  0,   0, 0,   255, 0,   0,  0,  0,   255, 0,   0,   0,   0,  255,
    10,  20, 30,  40, 50, 60,  70,  80, 90, 100, 110, 120, 130, 140, 150, 160,
    0,   0,  0,   0, 255, 255, 255, 255, 1,  2,   3,   4,   200, 100, 50,  25,
};

uint8_t OverWhite(uint32_t value, uint32_t alpha) {
  return static_cast<uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
}

std::string Raw(const uint8_t* samples, uint32_t channels, bool dropAlpha = false) {
  std::string raw;
  for (uint32_t i = 0; i < kWidth * kHeight; ++i) {
    for (uint32_t c = 0; c < (dropAlpha ? 3 : channels); ++c) {
      raw += static_cast<char>(samples[i * channels + c]);
    }
  }
  return raw;
}

std::string Le(uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// A 1-bit BMP of the picture's size: a checkerboard whose first column is
// all entry 1, palette entries 0 and 1 as given (0x00RRGGBB); indices gets
// each pixel's entry, rows from the top.
std::string TwoColourBmp(uint32_t first, uint32_t second, std::vector<uint8_t>& indices) {
  indices.assign(kWidth * kHeight, 0);
  std::string rows;
  for (uint32_t r = 0; r < kHeight; ++r) {
    const uint32_t y = kHeight - 1 - r;  // bottom-up
    uint8_t byte = 0;
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint8_t index = (x + y) % 2 == 0 || x == 0;
      indices[y * kWidth + x] = index;
      byte |= static_cast<uint8_t>(index << (7 - x));
    }
    rows += static_cast<char>(byte) + std::string(3, '\0');
  }
  const std::string info = Le(40, 4) + Le(kWidth, 4) + Le(kHeight, 4) + Le(1, 2) + Le(1, 2) +
                           Le(0, 4) + Le(static_cast<uint32_t>(rows.size()), 4) + Le(0, 4) +
                           Le(0, 4) + Le(2, 4) + Le(0, 4);
  const std::string body = info + Le(first, 4) + Le(second, 4) + rows;
  return "BM" + Le(static_cast<uint32_t>(14 + body.size()), 4) + Le(0, 4) + Le(14 + 40 + 8, 4) +
         body;
}

uint32_t Luminance(uint32_t rgb) {
  return 299 * (rgb >> 16) + 587 * ((rgb >> 8) & 0xFF) + 114 * (rgb & 0xFF);
}

// One picture: how it is made, what the engine must load it as, and the
// colours pdfimages must give back.
struct Case {
  const char* name;
  std::string file;     // written into the scratch folder
  std::string convert;  // ImageMagick command making the file from the raw input, or empty
  std::string raw;      // input of the command, or the file itself
  const char* color;    // pdfimages' colour space
  uint32_t components;
  uint32_t bits;
  // Samples per pixel, or 1 per pixel (1 black) for 1 bit; empty: taken
  // from ImageMagick's reading of the file.
  std::vector<uint8_t> expected;
  int tolerance;
};

// Gray or RGB samples of the RGBA source shown over white.
std::vector<uint8_t> Composited(const uint8_t* rgba, uint32_t components) {
  std::vector<uint8_t> out;
  for (uint32_t i = 0; i < kWidth * kHeight; ++i) {
    const uint8_t* p = rgba + 4 * i;
    for (uint32_t c = 0; c < components; ++c) out.push_back(OverWhite(p[c], p[3]));
  }
  return out;
}

std::vector<uint8_t> Opaque(const uint8_t* rgba) {
  std::vector<uint8_t> out;
  for (uint32_t i = 0; i < kWidth * kHeight; ++i) out.insert(out.end(), rgba + 4 * i, rgba + 4 * i + 3);
  return out;
}

Case TwoColour(const char* name, const char* file, uint32_t first, uint32_t second) {
  std::vector<uint8_t> indices;
  Case c{name, file, "", TwoColourBmp(first, second, indices), "gray", 1, 1, {}, 0};
  const uint8_t darker = Luminance(second) < Luminance(first) ? 1 : 0;
  for (uint8_t index : indices) c.expected.push_back(index == darker ? 1 : 0);
  return c;
}

// The colour space pdfimages -list gives for each image, in order.
std::vector<std::string> ListedColors(const std::string& list) {
  std::istringstream lines(list);
  std::string line;
  std::vector<std::string> colors;
  for (int skip = 0; skip < 2 && std::getline(lines, line); ++skip) {
  }
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string page, num, type, width, height, color;
    if (fields >> page >> num >> type >> width >> height >> color) colors.push_back(color);
  }
  return colors;
}

// What pdfimages extracted, one value per sample (1-bit pictures: 1 black;
// gray pictures that it wrote as RGB: one channel).
std::vector<uint8_t> Samples(const ExtractedImage& image, uint32_t components) {
  if (!image.bilevel && image.channels == 3 && components == 1) {
    std::vector<uint8_t> gray;
    for (size_t i = 0; i < image.samples.size(); i += 3) gray.push_back(image.samples[i]);
    return gray;
  }
  if (!image.bilevel) return image.samples;
  std::vector<uint8_t> out;
  const uint32_t rowBytes = (image.width + 7) / 8;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      out.push_back((image.samples[y * rowBytes + x / 8] >> (7 - x % 8)) & 1);
    }
  }
  return out;
}

class PictureColorsTest : public EngineTest {};

TEST_F(PictureColorsTest, PalettesAndTransparencyShowTheirColoursOverWhite) {
  const std::string rgba = Raw(kTranslucent, 4);
  std::vector<Case> cases = {
      {"RGBA TIFF", "rgba.tif", "rgba:{in} -define tiff:alpha=unassociated -compress lzw tiff:{out}",
       rgba, "rgb", 3, 8, Composited(kTranslucent, 3), 0},
      {"premultiplied RGBA TIFF", "assoc.tif", "rgba:{in} -define tiff:alpha=associated tiff:{out}",
       rgba, "rgb", 3, 8, Composited(kTranslucent, 3), 1},
      {"palette TIFF", "palette.tif", "rgb:{in} -type palette tiff:{out}",
       Raw(kTranslucent, 4, true), "rgb", 3, 8, Opaque(kTranslucent), 0},
      {"CMYK TIFF", "cmyk.tif", "cmyk:{in} tiff:{out}", Raw(kCmyk, 4), "cmyk", 4, 8,
       std::vector<uint8_t>(kCmyk, kCmyk + sizeof kCmyk), 0},
      {"RGBA PNG", "rgba.png", "rgba:{in} png32:{out}", rgba, "rgb", 3, 8,
       Composited(kTranslucent, 3), 0},
      {"palette PNG with transparency", "trns.png", "rgba:{in} -type PaletteAlpha png8:{out}",
       Raw(kOnOff, 4), "rgb", 3, 8, Composited(kOnOff, 3), 0},
      {"gray and alpha PNG", "graya.png",
       "rgba:{in} -colorspace gray -define png:color-type=4 png:{out}", rgba, "gray", 1, 8, {}, 1},
      {"BMP with alpha", "rgba.bmp", "rgba:{in} bmp:{out}", rgba, "rgb", 3, 8,
       Composited(kTranslucent, 3), 0},
      TwoColour("navy and yellow BMP", "navy.bmp", 0x000080, 0xFFFF00),
      TwoColour("yellow and navy BMP", "yellow.bmp", 0xFFFF00, 0x000080),
      TwoColour("blue and white BMP", "blue.bmp", 0x0000FF, 0xFFFFFF),
      TwoColour("near white and near black BMP", "near.bmp", 0xF0F0F0, 0x101010),
  };
  ScratchDir folder;
  for (Case& c : cases) {
    const std::string path = folder.File(c.file);
    if (c.convert.empty()) {
      WriteFileBytes(path, c.raw);
      continue;
    }
    const std::string input = path + ".raw";
    WriteFileBytes(input, c.raw);
    std::string command = "convert -size " + std::to_string(kWidth) + "x" +
                          std::to_string(kHeight) + " -depth 8 " + c.convert;
    command.replace(command.find("{in}"), 4, "'" + input + "'");
    command.replace(command.find("{out}"), 5, "'" + path + "'");
    int status = 0;
    RunCommand(command + " 2>&1", &status);
    ASSERT_EQ(status, 0) << c.name;
    if (c.expected.empty()) {
      // Gray levels are ImageMagick's own: its gray and alpha, shown over
      // white.
      const std::string gray = RunCommand("convert '" + path + "' -alpha off -depth 8 gray:-");
      const std::string alpha = RunCommand("convert '" + path + "' -alpha extract -depth 8 gray:-");
      ASSERT_EQ(gray.size(), size_t{kWidth} * kHeight) << c.name;
      ASSERT_EQ(alpha.size(), gray.size()) << c.name;
      for (size_t i = 0; i < gray.size(); ++i) {
        c.expected.push_back(OverWhite(static_cast<uint8_t>(gray[i]), static_cast<uint8_t>(alpha[i])));
      }
    }
  }
  std::vector<RasterImage*> images;
  for (const Case& c : cases) {
    const std::string path = folder.File(c.file);
    RasterImage* image = nullptr;
    ASSERT_EQ(RaisedBy(context, [&] { image = ImageLoadFile(context, path.c_str(), 0); }), 0u)
        << c.name;
    EXPECT_EQ(image->components, c.components) << c.name;
    EXPECT_EQ(image->bitsPerComponent, c.bits) << c.name;
    images.push_back(image);
  }
  const std::vector<const RasterImage*> sources(images.begin(), images.end());
  const ImageRoundTrip trip = RoundTripImages(
      context, folder, sources, std::vector<ImageCompression>(sources.size(), kImageFlate));
  const std::vector<std::string> colors = ListedColors(trip.list);
  ASSERT_EQ(colors.size(), cases.size()) << trip.list;
  ASSERT_EQ(trip.images.size(), cases.size()) << trip.list;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(colors[i], c.color);
    if (c.components == 4) {
      // CMYK comes out of pdfimages converted; the image object's samples
      // are the source's.
      EXPECT_EQ(std::vector<uint8_t>(images[i]->pixels, images[i]->pixels + c.expected.size()),
                c.expected);
      continue;
    }
    const std::vector<uint8_t> actual = Samples(trip.images[i], c.components);
    ASSERT_EQ(actual.size(), c.expected.size());
    for (size_t s = 0; s < actual.size(); ++s) {
      EXPECT_LE(std::abs(int{actual[s]} - int{c.expected[s]}), c.tolerance)
          << "sample " << s << ": " << int{actual[s]} << " instead of " << int{c.expected[s]};
    }
  }
  for (RasterImage* image : images) ImageFree(image);
}

}  // namespace
}  // namespace tavex::test
