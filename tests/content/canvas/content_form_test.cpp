#include "engine/content/canvas/content_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/canvas/page_canvas.h"
#include "engine/core/document/pages.h"
#include "engine/core/filters/deferred_deflate.h"
#include "support/document_fixture.h"
#include "support/pdf_builder.h"

namespace tavex {
namespace {

class ContentFormTest : public test::DocumentTest {
 protected:
  std::string source;  // the opened document's bytes, which it borrows
};

std::string Text(EngineStream* stream) {
  return {reinterpret_cast<const char*>(StreamGetBuffer(stream)), StreamGetSize(stream)};
}

// Which content needs a form of its own, and what the form holds: the
// content padded as the wrapper pads it (after the line feed the canvas's
// opening put in), but for content that ends inside an inline image, whose
// form ends where its bytes end. The form is bounded by the rectangle
// given, corners in any order, and the canvas draws it in the content's
// place.
TEST_F(ContentFormTest, MovesContentThatNeedsItIntoAForm) {
  struct Case {
    const char* label;
    std::string content;
    bool needsForm;
    std::string formData;
  };
  const std::vector<Case> cases = {
      {"a keyword that is no operator after a number", "1x 0 g", false, ""},
      {"a save that Poppler reads after a number", "1q 0 g", true, "1q 0 g\n"},
      {"a stop, a stray restore and a string left open", "Q 0 0re (a", true,
       "q\nQ 0 0re (a\n\n)\n"},
      {"inline image data cut short", "q BI /W 4 /H 1 /BPC 8 /CS /G ID a", true,
       "q BI /W 4 /H 1 /BPC 8 /CS /G ID a"},
      {"inline image data whole without its end mark", "BI /W 1 /H 1 /BPC 8 /CS /G ID a",
       false, ""},
  };
  std::vector<std::string> contents;
  for (const Case& one : cases) contents.push_back(one.content);
  source = test::BuildPdf(
      test::PagesOfContents(contents, "/MediaBox [0 0 200 100] /CropBox [50 20 150 80]"));
  DocFree(document);
  document = DocOpenMemory(context, source.data(), static_cast<uint32_t>(source.size()));
  for (uint32_t page = 0; page < cases.size(); ++page) {
    const Case& test = cases[page];
    SCOPED_TRACE(test.label);
    PageCanvas* canvas = PageOpenContentCanvas(document, page, 0, 72);
    const ContentBalance balance = CanvasGetContentBalance(canvas, 0);
    EXPECT_EQ(ContentNeedsOwnForm(balance), test.needsForm);
    if (test.needsForm) {
      // The opening put a line feed after the content.
      const uint32_t end = static_cast<uint32_t>(test.content.size());
      CanvasMoveContentToForm(canvas, 0, end, balance, Rect{200, 100, 0, 0});
      EXPECT_EQ(Text(canvas->content), "/Fm0 Do\n");
      CosObject* form =
          CosDictGet(CosDictGet(canvas->resources, Name("XObject")), Name("Fm0"));
      ASSERT_EQ(form->kind, kCosStream);
      // Compressed at the save; its plain data as it waits for it.
      ASSERT_TRUE(CosStreamCancelDeflate(form));
      EXPECT_EQ(Text(CosStreamGetData(form)), test.formData);
      EXPECT_EQ(test::WrittenText(CosDictGet(form, Name("BBox"))), "[ 0 0 200 100]");
    }
    CanvasClose(canvas, 0);
  }
}

}  // namespace
}  // namespace tavex
