#include "engine/content/canvas/annot_canvas.h"

#include <string>

#include "engine/content/canvas/paths.h"
#include "engine/core/document/annots.h"
#include "engine/core/document/page_list.h"
#include "support/document_fixture.h"
#include "support/page_render.h"
#include "support/save_support.h"

namespace tavex {
namespace {

class AnnotCanvasTest : public test::DocumentTest {};

// A stamp drawn through its appearance canvas is written as one line of
// operators and rendered over the annotation's rectangle.
TEST_F(AnnotCanvasTest, StampAppearanceRendersOverItsRectangle) {
  const uint32_t page = DocAppendPage(document, 400, 300);
  PageCanvas* canvas = nullptr;
  // Corners given top-right first; 144 dpi canvas units.
  const Rect rect{250, 200, 50, 100};
  CosObject* annotation =
      AnnotOpenAppearanceCanvasByRef(document, page, &rect, "ok", 2, 0, 144, &canvas);
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(CanvasGetWidth(canvas), 400);
  EXPECT_EQ(CanvasGetHeight(canvas), 200);
  CanvasSetFillColor(canvas, ColorFromGray(0.2));
  CanvasRectangle(canvas, 0, 0, 400, 100);
  CanvasFill(canvas);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(StreamGetBuffer(canvas->content)),
                        StreamGetSize(canvas->content)),
            "0.2 g 0 50 200 50 re f ");
  CanvasClose(canvas, 0);

  CosObject* form = CosDictGet(CosDictGet(annotation, Name("AP")), Name("N"));
  EXPECT_EQ(test::WrittenText(CosStreamGetDict(form)),
            "<</Type/XObject/Subtype/Form/Matrix[ 1 0 0 1 0 0]/Resources<<>>/BBox[ 0 0 200 100]"
            "/Length 23>>");
  EXPECT_EQ(test::WrittenText(CosDictGet(annotation, Name("Rect"))), "[ 50 100 250 200]");

  test::ScratchDir scratch;
  const std::string path = scratch.File("stamp.pdf");
  test::WriteFileBytes(path, test::SaveToString(document));
  const test::PixelBox box = test::DarkBox(test::RenderPage(path, 1, 72), 128);
  // The upper half of the rectangle, as displayed (y down from 300).
  EXPECT_NEAR(box.left, 50, 1);
  EXPECT_NEAR(box.right, 250, 1);
  EXPECT_NEAR(box.top, 100, 1);
  EXPECT_NEAR(box.bottom, 150, 1);
}

}  // namespace
}  // namespace tavex
