// The state drawing starts in, and clipping to a bracketed path: the
// operators written, and Poppler's rendering of them, which must come
// without complaint and clip as drawn.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "content/images/image_oracle.h"
#include "support/page_render.h"
#include "support/pdf_builder.h"
#include "support/save_support.h"
#include "tests/content/emf/emf_builder.h"
#include "tests/content/emf/emf_play_fixture.h"

namespace tavex {
namespace {

constexpr uint32_t kStock = 0x80000000u;

using EmfPaintStateTest = test::EmfPlayTest;

// The first operator of the content that stands inside a path object
// (between its first construction operator and its painting operator)
// without being one of the path's own; empty when there is none.
std::string OperatorInsidePath(const std::string& content) {
  const std::string construction[] = {"m", "l", "c", "v", "y", "re", "h", "W", "W*"};
  const std::string painting[] = {"n", "f", "F", "f*", "B", "B*", "b", "b*", "S", "s"};
  bool inPath = false;
  size_t at = 0;
  for (size_t end; (end = content.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = content.substr(at, end - at);
    const std::string op = line.substr(line.rfind(' ') + 1);
    if (std::find(std::begin(painting), std::end(painting), op) != std::end(painting)) {
      inPath = false;
    } else if (std::find(std::begin(construction), std::end(construction), op) !=
               std::end(construction)) {
      inPath = true;
    } else if (inPath) {
      return line;
    }
  }
  return "";
}

// A rectangle before any object is selected: the white brush and the black
// pen of a fresh device context.
std::vector<uint8_t> RectangleInDefaults() {
  return test::EmfBuilder().Record(43, {10, 10, 110, 60}).Finish();
}

// A rectangle clip replaced by the clip of a bracketed rectangle, then a
// black rectangle over both.
std::vector<uint8_t> RectangleClipThenPathClip() {
  return test::EmfBuilder()
      .Record(30, {0, 0, 30, 30})
      .Record(59, {})
      .Record(43, {20, 20, 60, 60})
      .Record(60, {})
      .Record(67, {5})
      .Record(37, {kStock | 4})
      .Record(37, {kStock | 8})
      .Record(43, {0, 0, 100, 100})
      .Finish();
}

TEST_F(EmfPaintStateTest, OperatorsInOrder) {
  EXPECT_EQ(Played(RectangleInDefaults()),
            "1 1 1 rg\n0 0 0 RG\n[] 0 d\n1 w\n10 732 100 50 re\nB*\n");
  // The path clip's "Q" and "q" come before the bracket's path, not inside it.
  const std::string clipped = Played(RectangleClipThenPathClip());
  EXPECT_EQ(OperatorInsidePath(clipped), "");
  EXPECT_EQ(clipped,
            "q\nn\n0 762 30 30 re\nW\nn\n1 1 1 rg\n0 0 0 RG\n[] 0 d\n1 w\nn\n"
            "Q\n1 1 1 rg\n0 0 0 RG\n[] 0 d\n1 w\nq\n0 792 m\n20 732 40 40 re\nW\nn\n"
            "0 0 0 rg\n0 692 100 100 re\nf*\nQ\n");
}

TEST_F(EmfPaintStateTest, RenderedWithoutComplaint) {
  Played(RectangleInDefaults());
  Played(RectangleClipThenPathClip());
  CanvasClose(canvas, 0);
  canvas = nullptr;
  test::ScratchDir out;
  const std::string path = out.File("painted.pdf");
  test::WriteFileBytes(path, test::SaveToString(document));

  int status = 0;
  const std::string report = test::RunCommand("qpdf --check " + path + " 2>&1", &status);
  EXPECT_EQ(status, 0) << report;
  EXPECT_EQ(test::RunCommand("pdftoppm -r 72 -gray " + path + " " + out.File("page") + " 2>&1"),
            "");

  const uint8_t white = 255, black = 0;
  const struct {
    int page;
    int dpi;
    int x, y;
    uint8_t gray;
  } samples[] = {
      // Filled white inside a black frame one point wide (two pixels).
      {1, 144, 120, 70, white}, {1, 144, 20, 70, black}, {1, 144, 120, 20, black},
      // Only the path clip holds: inside it black, the first clip's corner
      // and the rest white.
      {2, 72, 25, 25, black}, {2, 72, 45, 45, black}, {2, 72, 10, 10, white},
      {2, 72, 80, 80, white},
  };
  for (const auto& s : samples) {
    SCOPED_TRACE("page " + std::to_string(s.page) + " at " + std::to_string(s.x) + "," +
                 std::to_string(s.y));
    const test::GrayImage render = test::RenderPage(path, s.page, s.dpi);
    ASSERT_GT(render.width, s.x);
    EXPECT_NEAR(render.At(s.x, s.y), s.gray, 3);
  }
}

// Two squares one inside the other, drawn the same way round, filled black
// and outlined in the given polygon fill mode (1 alternate, 2 winding).
std::vector<uint8_t> NestedSquares(int64_t mode) {
  return test::EmfBuilder()
      .Record(37, {kStock | 4})
      .Record(37, {kStock | 7})
      .Record(19, {mode})
      .Record(8, {0, 0, 0, 0, 2, 8, 4, 4, 10, 10, 90, 10, 90, 90, 10, 90, 30, 30, 70, 30, 70, 70,
                  30, 70})
      .Finish();
}

// A bracketed square filled after a red brush is selected behind the
// bracket's end.
std::vector<uint8_t> BrushAfterBracket(uint32_t paint) {
  return test::EmfBuilder()
      .Record(39, {1, 0, 0x0000FF, 0})
      .Record(37, {kStock | 7})
      .Record(59, {})
      .Record(43, {10, 10, 90, 90})
      .Record(60, {})
      .Record(37, {1})
      .Record(paint, {0, 0, 0, 0})
      .Finish();
}

// Poppler and MuPDF render the fill rules and the late brush alike.
TEST_F(EmfPaintStateTest, FillRulesAndBracketBrushAsReadersShowThem) {
  Played(NestedSquares(2));
  EXPECT_EQ(OperatorInsidePath(Played(NestedSquares(1))), "");
  EXPECT_EQ(OperatorInsidePath(Played(BrushAfterBracket(62))), "");
  EXPECT_EQ(OperatorInsidePath(Played(BrushAfterBracket(63))), "");
  CanvasClose(canvas, 0);
  canvas = nullptr;
  test::ScratchDir out;
  const std::string path = out.File("rules.pdf");
  test::WriteFileBytes(path, test::SaveToString(document));
  const uint8_t white = 255, black = 0, red = 76;  // red as gray: 0.299 x 255
  const struct {
    int page;
    int x, y;
    uint8_t gray;
  } samples[] = {
      // Winding: the inner square is filled too; alternate: it is a hole.
      {1, 50, 50, black}, {1, 20, 20, black}, {1, 95, 95, white},
      {2, 50, 50, white}, {2, 20, 20, black},
      // The red brush fills, with and without the stroke.
      {3, 50, 50, red}, {4, 50, 50, red},
  };
  for (const auto& s : samples) {
    SCOPED_TRACE("page " + std::to_string(s.page) + " at " + std::to_string(s.x) + "," +
                 std::to_string(s.y));
    const test::GrayImage poppler = test::RenderPage(path, s.page, 72);
    ASSERT_GT(poppler.width, s.x);
    EXPECT_NEAR(poppler.At(s.x, s.y), s.gray, 3);
    const test::GrayImage mupdf = test::RenderPageMuPdf(path, s.page, 72);
    ASSERT_GT(mupdf.width, s.x);
    EXPECT_NEAR(mupdf.At(s.x, s.y), s.gray, 3);
  }
}

}  // namespace
}  // namespace tavex
