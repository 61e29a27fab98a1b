// Metafiles written by a drawing program (Inkscape, see real/README.txt),
// played into a page and rendered by Poppler, against the drawing
// program's own rendering of the same file: at points in the middle of each
// colour area the colours must agree, allowing the areas to lie up to two
// pixels apart; in a line of text only ink is looked for, not the glyphs.
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/content/canvas/page_canvas.h"
#include "engine/content/emf/emf.h"
#include "engine/core/document/page_list.h"
#include "support/document_fixture.h"
#include "support/pdf_builder.h"
#include "support/save_support.h"

namespace tavex {
namespace {

// The references were rendered at 96 dpi; the metafiles' logical unit is
// 1/1200 inch (their reference device: 10205 pixels over 216 mm).
constexpr int kDpi = 96;
constexpr double kPixelsPerUnit = 96.0 / 1200.0;
// The largest difference in any channel still taken as the same colour,
// and how far an area may lie from where the reference has it.
constexpr int kColourTolerance = 32;
constexpr int kShift = 2;

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // rows top to bottom, three bytes a pixel
  const uint8_t* At(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 3]; }
};

// A binary PPM (P6, maximum 255) as written by pdftoppm and ImageMagick.
RgbImage ReadPpm(const std::string& bytes) {
  std::istringstream header(bytes);
  std::string magic;
  int maximum = 0;
  RgbImage image;
  header >> magic >> image.width >> image.height >> maximum;
  if (magic != "P6" || maximum != 255 || image.width <= 0 || image.height <= 0) return {};
  const size_t start = static_cast<size_t>(header.tellg()) + 1;  // one blank after 255
  const size_t size = static_cast<size_t>(image.width) * image.height * 3;
  if (bytes.size() < start + size) return {};
  image.pixels.assign(bytes.begin() + start, bytes.begin() + start + size);
  return image;
}

int ColourDistance(const uint8_t* a, const uint8_t* b) {
  return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// The smallest colour distance from the reference's pixel at x, y to any
// rendered pixel within kShift of it.
int BestMatch(const RgbImage& reference, const RgbImage& rendered, int x, int y) {
  int best = 256;
  for (int dy = -kShift; dy <= kShift; ++dy) {
    for (int dx = -kShift; dx <= kShift; ++dx) {
      const int rx = x + dx, ry = y + dy;
      if (rx < 0 || ry < 0 || rx >= rendered.width || ry >= rendered.height) continue;
      best = std::min(best, ColourDistance(reference.At(x, y), rendered.At(rx, ry)));
    }
  }
  return best;
}

// Pixels in the box (right and bottom exclusive) darker than half in every
// channel's sum: the ink of a line of text on a light ground.
int InkIn(const RgbImage& image, int left, int top, int right, int bottom) {
  int ink = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      if (image.At(x, y)[0] + image.At(x, y)[1] + image.At(x, y)[2] < 3 * 128) ++ink;
  return ink;
}

struct SamplePoint {
  int x, y;
  const char* what;
};

struct TextBox {
  int left, top, right, bottom;
};

struct RealMetafile {
  const char* name;
  std::vector<SamplePoint> points;
  std::vector<TextBox> text;
};

class EmfRealFilesTest : public test::DocumentTest {
 protected:
  static std::string Real(const std::string& file) {
    return std::string(VANTREL_SOURCE_DIR) + "/tests/content/emf/real/" + file;
  }

  // The metafile played at the reference's scale onto a page of the
  // reference's size, saved and rendered at kDpi.
  RgbImage Rendered(const std::string& name, const RgbImage& reference) {
    const uint32_t page = DocAppendPage(document, reference.width * 72.0 / kDpi,
                                        reference.height * 72.0 / kDpi);
    PageCanvas* canvas = PageOpenCanvas(document, page, kDpi);
    const ErrorCode code = test::RaisedBy(context, [&] {
      EmfMetafile* metafile = EmfOpenFile(context, Real(name + ".emf").c_str());
      EngineFinally(
          context, [&] { CanvasPlayMetafile(canvas, metafile, 0, 0, kPixelsPerUnit, kPixelsPerUnit); },
          [&] { EmfFree(context, metafile); });
    });
    CanvasClose(canvas, 1);
    EXPECT_EQ(code, 0u) << name;
    const std::string pdf = scratch.File(name + ".pdf");
    test::WriteFileBytes(pdf, test::SaveToString(document));
    const std::string prefix = scratch.File(name);
    const std::string number = std::to_string(page + 1);
    test::RunCommand("pdftoppm -singlefile -r " + std::to_string(kDpi) + " -f " + number +
                     " -l " + number + " '" + pdf + "' '" +
                     prefix + "' 2>/dev/null");
    return ReadPpm(test::ReadFileBytes(prefix + ".ppm"));
  }

  static RgbImage Reference(const std::string& name) {
    return ReadPpm(test::RunCommand("convert '" + Real(name + ".png") +
                                    "' -background white -alpha remove ppm:- 2>/dev/null"));
  }

  test::ScratchDir scratch;
};

TEST_F(EmfRealFilesTest, ColourAreasMatchTheDrawingProgram) {
  const RealMetafile files[] = {
      {"shapes",
       {{50, 35, "filled red rectangle"},
        {150, 35, "blue rectangle"},
        {110, 35, "blue rectangle's black frame"},
        {100, 70, "black line"},
        {50, 105, "green ellipse"},
        {150, 115, "yellow triangle"},
        {150, 140, "triangle's purple edge"},
        {100, 110, "white between the shapes"},
        {20, 140, "white below the ellipse"}},
       {}},
      {"clip_text",
       {{60, 55, "red inside the round clip"},
        {15, 10, "ground outside the clip"},
        {105, 100, "ground outside the clip"},
        {155, 55, "green square"},
        {190, 110, "light blue ground"}},
       {{10, 115, 130, 142}}},
      {"picture",
       {{45, 45, "picture's red quarter"},
        {105, 45, "picture's green quarter"},
        {45, 105, "picture's blue quarter"},
        {105, 105, "picture's yellow quarter"},
        {5, 75, "grey frame"},
        {175, 20, "white inside the frame"},
        {165, 75, "purple circle"}},
       {}},
  };
  for (const RealMetafile& file : files) {
    SCOPED_TRACE(file.name);
    const RgbImage reference = Reference(file.name);
    ASSERT_GT(reference.width, 0);
    const RgbImage rendered = Rendered(file.name, reference);
    ASSERT_EQ(rendered.width, reference.width);
    ASSERT_EQ(rendered.height, reference.height);
    for (const SamplePoint& point : file.points) {
      const uint8_t* expected = reference.At(point.x, point.y);
      const uint8_t* found = rendered.At(point.x, point.y);
      EXPECT_LE(BestMatch(reference, rendered, point.x, point.y), kColourTolerance)
          << point.what << " at " << point.x << "," << point.y << ": reference "
          << int(expected[0]) << " " << int(expected[1]) << " " << int(expected[2])
          << ", rendered " << int(found[0]) << " " << int(found[1]) << " " << int(found[2]);
    }
    for (const TextBox& box : file.text) {
      ASSERT_GT(InkIn(reference, box.left, box.top, box.right, box.bottom), 0);
      EXPECT_GT(InkIn(rendered, box.left, box.top, box.right, box.bottom), 0)
          << "no text ink in " << box.left << "," << box.top << " to " << box.right << ","
          << box.bottom;
    }
  }
}

}  // namespace
}  // namespace tavex
