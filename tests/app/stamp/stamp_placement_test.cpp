/*
 * Checks PlaceStamp against worked figures. Each case writes a one-page file with the given boxes,
 * rotation and user unit, loads it, and places a 100 x 50 stamp at a position and offset on that
 * page's canvas. It then compares the stamp's origin, its size and the rectangle it covers.
 */
#include "app/stamp/stamp_placement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/objects/pdf_document.h"
#include "app/objects/pdf_library.h"
#include "app/objects/pdf_page.h"
#include "app/objects/pdf_paint_box.h"
#include "engine/core/document/pages.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"

namespace vantrel {
namespace {

using tavex::test::ScratchDir;

// One worked placement: x and y are the expected origin, and covered is the expected rectangle in
// page space.
struct PlacementCase {
  const char* label;
  const char* pageEntries;  // boxes and rotation of the page
  tavex::Rect box;          // the reference box, as the file may give it
  double userUnit;          // points per unit of the page
  int position;
  float offsetX, offsetY;
  double x, y;
  tavex::Rect covered;
};

// The Part's figures on unrotated pages, and the rotated page where the
// box is taken into the displayed page first.
TEST(StampPlacementTest, Figures) {
  // For the bottom-right case, x is 612 - 100 - 10 = 502, and y counts from the top, 792 - 50 - 10
  // = 732. The covered rectangle runs in page space from 10 to 60.
  const std::vector<PlacementCase> cases = {
      {"centre", "/MediaBox [0 0 612 792]", {0, 0, 612, 792}, 1, 4, 0, 0, 256, 371,
       {256, 371, 356, 421}},
      {"bottom-right with margins", "/MediaBox [0 0 612 792]", {0, 0, 612, 792}, 1, 8, -10, -10,
       502, 732, {502, 10, 602, 60}},
      {"corners swapped", "/MediaBox [0 0 612 792]", {612, 792, 0, 0}, 1, 4, 0, 0, 256, 371,
       {256, 371, 356, 421}},
      {"turned 90 degrees", "/MediaBox [0 0 600 800] /CropBox [50 100 550 700] /Rotate 90",
       {50, 100, 550, 700}, 1, 0, 10, 10, 10, 10, {60, 110, 110, 210}},
      // Two points to the unit: the stamp is 50 x 25 units, the margins 5.
      {"bottom-right, two points to the unit", "/MediaBox [0 0 306 396]", {0, 0, 306, 396}, 2,
       8, -10, -10, 251, 366, {251, 5, 301, 30}},
      {"turned 270 degrees, two points to the unit", "/MediaBox [0 0 306 396] /Rotate 270",
       {0, 0, 306, 396}, 2, 0, 10, 10, 5, 5, {276, 341, 301, 391}},
  };
  // Every case rewrites the same page.pdf in this one directory.
  ScratchDir scratch;
  for (const PlacementCase& test : cases) {
    SCOPED_TRACE(test.label);
    tavex::test::PdfBuild build;
    build.objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                     {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                     {3, std::string("<< /Type /Page /Parent 2 0 R ") + test.pageEntries + " >>"}};
    const std::string path = scratch.File("page.pdf");
    tavex::test::WriteFileBytes(path, tavex::test::BuildPdf(build));
    TPDFLibrary library;
    TPDFDocument document(library);
    document.LoadFromFile(path);
    TWorkOption option;
    option.Width = 100;
    option.Height = 50;
    option.Position = test.position;
    option.OffsetX = test.offsetX;
    option.OffsetY = test.offsetY;
    // The box is normalized first, so the swapped corners reach PlaceStamp as 0 0 612 792 and
    // match the centre case.
    const StampPlacement placement =
        PlaceStamp(tavex::RectNormalize(test.box), test.userUnit, option,
                   *document.GetPage(0)->GetCanvas());
    EXPECT_DOUBLE_EQ(placement.x, test.x);
    EXPECT_DOUBLE_EQ(placement.y, test.y);
    // Width and height come back in page units: 100 points at two points to the unit is 50.
    EXPECT_DOUBLE_EQ(placement.width, 100 / test.userUnit);
    EXPECT_DOUBLE_EQ(placement.height, 50 / test.userUnit);
    EXPECT_DOUBLE_EQ(placement.covered.left, test.covered.left);
    EXPECT_DOUBLE_EQ(placement.covered.bottom, test.covered.bottom);
    EXPECT_DOUBLE_EQ(placement.covered.right, test.covered.right);
    EXPECT_DOUBLE_EQ(placement.covered.top, test.covered.top);
  }
}

}  // namespace
}  // namespace vantrel
