// Field appearances end to end: fields created through the engine, saved,
// checked with qpdf and rendered with Poppler, which draws each widget's
// normal appearance for its state.
#include <gtest/gtest.h>

#include <string>

#include "engine/content/canvas/canvas.h"
#include "engine/core/document/document.h"
#include "engine/core/document/page_list.h"
#include "engine/forms/fields/fields.h"
#include "support/document_fixture.h"
#include "support/page_render.h"
#include "support/pdf_builder.h"
#include "support/save_support.h"
#include "tests/forms/appearance/pixel_regions.h"

namespace tavex {
namespace {

constexpr double kPageHeight = 400;

// A rectangle given from the page's top-left corner, y down, as the
// page's default user space has it.
Rect Area(double x, double y, double w, double h) {
  return Rect{x, kPageHeight - y - h, x + w, kPageHeight - y};
}

class SavedFieldsTest : public test::DocumentTest {
 protected:
  // Saved by the classic writer: the fields are what is checked here.
  test::GrayImage SaveAndRender() {
    DocSetLinearized(document, 0);
    const std::string path = scratch.File("form.pdf");
    test::WriteFileBytes(path, test::SaveToString(document));
    int status = 0;
    const std::string report = test::RunCommand("qpdf --check '" + path + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << report;
    return test::RenderPage(path, 1, 72);
  }
  test::ScratchDir scratch;
};

TEST_F(SavedFieldsTest, CheckBoxStatesRadioGroupAndListSelection) {
  const uint32_t page = DocAppendPage(document, 400, kPageHeight);
  FieldNewCheckBox(document, page, "off", Area(20, 20, 40, 40), 0);
  FieldNewCheckBox(document, page, "on", Area(80, 20, 40, 40), 1);
  const uint32_t one = FieldNewRadioButton(document, page, "one", Area(140, 20, 40, 40), "g", 0);
  const uint32_t two = FieldNewRadioButton(document, page, "two", Area(200, 20, 40, 40), "g", 1);
  for (uint32_t radio : {one, two}) FieldSetCheckStyle(document, radio, 0x6c, kFieldMarkCircle);

  // Lines of 9.248512 points, four to the box: "e" (item 4) is on the
  // second page of lines, on its first line.
  const uint32_t list = FieldNewListBox(document, page, "list", Area(20, 100, 100, 40));
  for (const char* item : {"a", "b", "c", "d", "e", "f"}) FieldAddItem(document, list, item);
  FieldSetText(document, list, "e");

  const test::GrayImage image = SaveAndRender();
  ASSERT_EQ(image.width, 400);
  EXPECT_EQ(test::DarkPixels(image, 23, 23, 57, 57), 0);
  EXPECT_GT(test::DarkPixels(image, 88, 24, 112, 50), 100);
  // Radio buttons: only the checked one shows its dot; the corners outside
  // the circles stay empty.
  EXPECT_EQ(test::DarkPixels(image, 150, 30, 170, 50), 0);
  EXPECT_GT(test::DarkPixels(image, 208, 24, 232, 50), 100);
  EXPECT_EQ(test::DarkPixels(image, 201, 21, 205, 25), 0);
  // The bar over the first line (0 to 10.96), dark right of the text and
  // with the text light on it.
  EXPECT_EQ(test::DarkPixels(image, 40, 102, 118, 109), 78 * 7);
  EXPECT_LT(test::DarkPixels(image, 21, 102, 27, 109), 6 * 7);
  EXPECT_EQ(test::DarkPixels(image, 40, 112, 118, 138), 0);
}

// A raised push button: bands of the inset's width, light above and left,
// dark below and right, around the background and the centred caption; a
// combo box with its text in the middle left.
TEST_F(SavedFieldsTest, PushButtonBevelAndComboText) {
  const uint32_t page = DocAppendPage(document, 400, kPageHeight);
  const uint32_t button = FieldNewPushButton(document, page, "b", Area(20, 20, 100, 30));
  FieldSetBorderStyle(document, button, ColorFromGray(kFieldNoColor), ColorFromGray(0.5), 1);
  FieldSetCaptionInset(document, button, 4);
  FieldSetText(document, button, "Go");
  FieldSetFont(document, button, 0, 12, ColorFromGray(0));
  const uint32_t combo = FieldNewComboBox(document, page, "c", Area(20, 80, 100, 30));
  FieldAddItem(document, combo, "one");
  FieldSetText(document, combo, "Wide");
  FieldSetFont(document, combo, 0, 12, ColorFromGray(0));

  const test::GrayImage image = SaveAndRender();
  ASSERT_EQ(image.width, 400);
  EXPECT_NEAR(image.At(40, 21), 191, 3);  // upper band, 0.75
  EXPECT_NEAR(image.At(21, 35), 191, 3);  // left band
  EXPECT_NEAR(image.At(40, 48), 64, 3);   // lower band, 0.25
  EXPECT_NEAR(image.At(118, 35), 64, 3);  // right band
  EXPECT_NEAR(image.At(30, 35), 128, 3);  // background
  // "Go" is 15.34 wide at 12 points: centred on x = 70.
  const test::PixelBox caption = test::DarkBox(test::Crop(image, 25, 25, 90, 20), 100);
  ASSERT_FALSE(caption.empty);
  EXPECT_NEAR((caption.left + caption.right) * 0.5 + 25, 70, 1.5);
  // The combo's text starts 2 units in, centred between 2 and 28 in height.
  const test::PixelBox text = test::DarkBox(test::Crop(image, 21, 81, 98, 28), 128);
  ASSERT_FALSE(text.empty);
  EXPECT_NEAR(text.left + 21, 22, 1.5);
  EXPECT_NEAR(text.bottom + 81, 80 + 15 + 8.736 * 0.5, 1.5);
}

// A "W" in each of the nine positions of a 120 x 90 edit box.
TEST_F(SavedFieldsTest, EditBoxTextInNinePositions) {
  const uint32_t page = DocAppendPage(document, 400, kPageHeight);
  for (uint32_t position = 0; position < 9; ++position) {
    const std::string name = "t" + std::to_string(position);
    const uint32_t field = FieldNewEditBox(
        document, page, name.c_str(),
        Area(20 + 120 * (position % 3), 15 + 90 * (position / 3), 120, 90));
    FieldSetText(document, field, "W");
    FieldSetAlignment(document, field, position);
    FieldSetBorderStyle(document, field, ColorFromGray(1), ColorFromGray(1), 1);
    FieldSetFont(document, field, 0, 20, ColorFromGray(0));
  }
  const test::GrayImage image = SaveAndRender();
  ASSERT_EQ(image.width, 400);
  test::ExpectNinePositions(image, 20, 15);
}

// Text beyond ASCII in a standard font: the font maps the WinAnsi bytes the
// field holds, so the text extracts as given and both readers draw the
// same characters (a StandardEncoding font would draw "CafØ Gre 5"); the
// value and the name are text strings, which pdftotext and the readers
// take as PDFDocEncoding or UTF-16.
TEST_F(SavedFieldsTest, StandardFontFieldTextBeyondAscii) {
  const uint32_t page = DocAppendPage(document, 400, kPageHeight);
  const char* text = "Caf\xE9 Gr\xFC\xDF" "e \x80" "5 \x93q\x94";
  const uint32_t field = FieldNewEditBox(document, page, "Gr\xFC\xDF" "e \x80", Area(20, 20, 300, 40));
  FieldSetText(document, field, text);
  FieldSetFont(document, field, 0, 20, ColorFromGray(0));
  FieldSetBorderStyle(document, field, ColorFromGray(1), ColorFromGray(1), 1);
  DocSetLinearized(document, 0);
  const std::string path = scratch.File("text.pdf");
  test::WriteFileBytes(path, test::SaveToString(document));

  const std::string extracted = test::RunCommand("pdftotext -q '" + path + "' - 2>/dev/null");
  EXPECT_NE(extracted.find("Caf\u00e9 Gr\u00fc\u00dfe \u20ac5 \u201cq\u201d"), std::string::npos)
      << extracted;
  const std::string fields = test::RunCommand(
      "/usr/bin/python3 -c 'import sys,pypdf\n"
      "for name, f in pypdf.PdfReader(sys.argv[1]).get_fields().items(): print(name + \"=\" + f.value)' '" +
      path + "'");
  EXPECT_EQ(fields, "Gr\u00fc\u00dfe \u20ac=Caf\u00e9 Gr\u00fc\u00dfe \u20ac5 \u201cq\u201d\n");

  // Both readers draw the whole line: the same dark extent, give or take
  // the rasterisers' edges.
  const test::GrayImage poppler = test::RenderPage(path, 1, 72);
  const test::GrayImage mupdf = test::RenderPageMuPdf(path, 1, 72);
  ASSERT_EQ(poppler.width, 400);
  ASSERT_EQ(mupdf.width, 400);
  const test::PixelBox inPoppler = test::DarkBox(test::Crop(poppler, 22, 22, 296, 36), 128);
  const test::PixelBox inMupdf = test::DarkBox(test::Crop(mupdf, 22, 22, 296, 36), 128);
  ASSERT_FALSE(inPoppler.empty);
  ASSERT_FALSE(inMupdf.empty);
  EXPECT_NEAR(inPoppler.left, inMupdf.left, 2);
  EXPECT_NEAR(inPoppler.right, inMupdf.right, 2);
  // "Café Grüße €5 “q”" at 20 points in Helvetica is about 170 wide.
  EXPECT_GT(inPoppler.right - inPoppler.left, 150);
  EXPECT_NEAR(test::DarkPixels(poppler, 22, 22, 318, 58), test::DarkPixels(mupdf, 22, 22, 318, 58),
              test::DarkPixels(poppler, 22, 22, 318, 58) / 5);
}

}  // namespace
}  // namespace tavex
