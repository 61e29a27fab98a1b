// Text placed by explicit advances: runs, their character spacing and the
// moves between them, and the glyph positions a reader finds.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "engine/content/canvas/page_canvas.h"
#include "engine/content/fonts/document_fonts.h"
#include "engine/content/text/canvas_text.h"
#include "engine/core/document/page_list.h"
#include "engine/core/save/save.h"
#include "support/document_fixture.h"
#include "support/pdf_builder.h"

namespace tavex {
namespace {

const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Each test starts inside a text object with DejaVu at 10 points in baseline mode and an empty
// stream: SetUp writes BT and then discards the bytes, so expectations begin with the Tf the first
// text writes.
class SpacedTextTest : public test::DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    canvas = PageOpenCanvas(document, DocAppendPage(document, 612, 792), 72);
    font = int32_t(DocAddTrueTypeFontFile(document, kDejaVuSans.c_str()));
    CanvasSetFont(canvas, font, 0, 10, 0);
    CanvasSetTextBaseline(canvas, 1);
    CanvasBeginText(canvas);
    MemoryStreamReset(canvas->content, 0);
  }
  void TearDown() override {
    if (canvas) CanvasClose(canvas, 0);
    DocumentTest::TearDown();
  }
  std::string Text() {
    return std::string(reinterpret_cast<const char*>(StreamGetBuffer(canvas->content)),
                       StreamGetSize(canvas->content));
  }
  // The natural advance of an 8-bit code at 10 points, in canvas units.
  double Natural(uint8_t code) { return DocGetFont(document, font)->metrics.widths[code] * 0.01; }
  static std::string Number(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
  }
  PageCanvas* canvas = nullptr;
  int32_t font = -1;
};

TEST_F(SpacedTextTest, NaturalAdvancesGiveOneRun) {
  const double advances[] = {Natural('H'), Natural('i')};
  // Dividing by the size 10 gives the text-space advances this call takes; natural advances need
  // no Td or Tc, so the text stays one Tj.
  CanvasWriteTextSpaced(canvas, "Hi", std::vector<double>{advances[0] / 10, advances[1] / 10}.data());
  EXPECT_EQ(Text(), "/Fnt0 1 Tf\n(Hi) Tj\n");
}

TEST_F(SpacedTextTest, RunsOf8BitText) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<double> extra;  // text space units beyond each natural width
    std::string expected;
  };
  const double a = Natural('a') / 10;
  const double b = Natural('b') / 10;
  const Case cases[] = {
      {"a wide element ends its run", "abc", {0.5, 0, 0},
       "(a) Tj\n" + Number(a + 0.5) + " 0 Td\n(bc) Tj\n"},
      {"a tab splits the text and moves by its advance", "a\tb", {0, 0.3, 0},
       "(a) Tj\n" + Number(a + 0.3) + " 0 Td\n(b) Tj\n"},
      {"a small difference is spread by Tc", "ab", {0.02, 0.04},
       "0.03 Tc\n(ab) Tj\n"},
      {"control bytes alone still move", "\t\tb", {0.2, 0.2, 0},
       "0.2 0 Td\n0.2 0 Td\n(b) Tj\n"},
  };
  for (const Case& c : cases) {
    // Resetting, zeroing the character spacing and resetting again undoes the last case's Tc
    // without leaving its operator in the stream.
    MemoryStreamReset(canvas->content, 0);
    CanvasSetCharSpacingText(canvas, 0);
    MemoryStreamReset(canvas->content, 0);
    std::vector<double> advances;
    for (size_t i = 0; c.text[i]; ++i) {
      const uint8_t code = static_cast<uint8_t>(c.text[i]);
      // Bytes below 32 have no natural width, so their advance is the extra alone, 0.3 for the tab
      // in the second case.
      advances.push_back((code < 32 ? 0 : Natural(code) / 10) + c.extra[i]);
    }
    CanvasWriteTextSpaced(canvas, c.text, advances.data());
    EXPECT_EQ(Text(), "/Fnt0 1 Tf\n" + c.expected) << c.name;
    // A pending font makes the next case write Tf again, as its expectation starts with it.
    canvas->fontPending = 1;
  }
  (void)b;
}

// The a goes through the 8-bit resource and the omega, at its own width from the font, through the
// Unicode one; each Td equals the advance of the one glyph just shown.
TEST_F(SpacedTextTest, UnicodeRunsChangeFormAndShowControlsAsSpaces) {
  const std::u16string text = u"a\u03a9\t";
  const TrueTypeFont* parsed = DocGetFont(document, font)->trueType->font;
  const double omega = TrueTypeLookupChar(parsed, 0x03a9)->width * 0.001;
  const double advances[] = {Natural('a') / 10, omega, Natural(' ') / 10 + 0.05};
  CanvasWriteUnicodeSpaced(canvas, reinterpret_cast<const uint16_t*>(text.data()), 3, advances);
  // The tab has no width of its own: its advance differs by more than 0.1
  // from the natural 0 and it is a run of one, shown as a space.
  EXPECT_EQ(Text(), "/Fnt0 1 Tf\n(a) Tj\n" + Number(Natural('a') / 10) + " 0 Td\n/Fnt1 1 Tf\n<033e> Tj\n" +
                        Number(omega) + " 0 Td\n/Fnt0 1 Tf\n( ) Tj\n");
}

TEST_F(SpacedTextTest, HorizontalScalingHalvesNaturalWidthsAndScalesTc) {
  CanvasSetHorizontalScaling(canvas, 50);
  MemoryStreamReset(canvas->content, 0);
  // Under Tz 50 natural widths halve, hence division by 20 instead of 10.
  const double half = Natural('a') / 20;
  const double advances[] = {half + 0.01, half + 0.03};
  CanvasWriteTextSpaced(canvas, "aa", advances);
  // 0.02 more per glyph, applied through a Tz of 50: Tc 0.04.
  const std::string text = Text();
  // The first eleven characters are the Tf line; the Tc operand after it is compared within 2e-4
  // to allow for rounding in its digits.
  ASSERT_EQ(text.substr(0, 11), "/Fnt0 1 Tf\n");
  EXPECT_NEAR(std::stod(text.substr(11)), 0.04, 2e-4);
  EXPECT_EQ(text.substr(text.find(" Tc\n")), " Tc\n(aa) Tj\n");
}

// At size 0 the text matrix is all zeros and the advances go unused: the text is one plain Tj at
// 792, the baseline for y 0.
TEST_F(SpacedTextTest, ZeroSizeTakesThePlainPath) {
  CanvasSetFont(canvas, font, 0, 0, 0);
  MemoryStreamReset(canvas->content, 0);
  const double advances[] = {5, 5};
  CanvasTextOutSpaced(canvas, "ab", advances, 0, 0, 0);
  EXPECT_EQ(Text(), "0 0 0 0 0 792 Tm\n/Fnt0 1 Tf\n(ab) Tj\n");
}

// Glyph origins as pdftotext reports them for words of one letter.
std::vector<double> WordStarts(const std::string& path) {
  const std::string html = test::RunCommand("pdftotext -q -bbox " + path + " -");
  std::vector<double> starts;
  for (size_t at = html.find("<word xMin=\""); at != std::string::npos;
       at = html.find("<word xMin=\"", at + 1)) {
    // Twelve characters skip <word xMin=" and stod stops at the closing quote.
    starts.push_back(std::stod(html.substr(at + 12)));
  }
  return starts;
}

// Each start is 50 plus the advances before it: the omega at 50 + 31.7 + 12.2 = 93.9, B at 125.85,
// C at 164.9. Spaces make no words, so four starts come back.
TEST_F(SpacedTextTest, GlyphsLandWhereTheAdvancesPutThem) {
  test::ScratchDir scratch;
  CanvasSetFont(canvas, font, 0, 20, 0);
  const std::u16string text = u"A \u03a9 B  C";
  const std::vector<double> advances = {31.7, 12.2, 22.05, 9.9, 18.0, 6.3, 14.75, 20.0};
  CanvasTextOutUnicodeSpaced(canvas, reinterpret_cast<const uint16_t*>(text.data()),
                             uint32_t(text.size()), 50, 100, 0, advances.data());
  CanvasClose(canvas, 0);
  canvas = nullptr;
  const std::string path = scratch.File("spaced.pdf");
  DocSaveToFile(document, path.c_str());
  const std::vector<double> starts = WordStarts(path);
  const std::vector<double> expected = {50, 50 + 31.7 + 12.2, 50 + 31.7 + 12.2 + 22.05 + 9.9,
                                        50 + 31.7 + 12.2 + 22.05 + 9.9 + 18.0 + 6.3 + 14.75};
  ASSERT_EQ(starts.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(starts[i], expected[i], 0.01) << i;
}

}  // namespace
}  // namespace tavex
