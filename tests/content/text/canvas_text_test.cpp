// Canvas text: the operators written byte for byte, fonts selected into
// the resources, measuring and decorations, and whole pages checked with
// pdffonts and pdftotext.
#include "engine/content/text/canvas_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "engine/content/canvas/page_canvas.h"
#include "engine/content/fonts/document_fonts.h"
#include "engine/core/document/page_list.h"
#include "engine/core/save/save.h"
#include "support/counting_allocator.h"
#include "content/fonts/font_test_support.h"
#include "support/document_fixture.h"
#include "support/page_render.h"
#include "support/pdf_builder.h"

namespace tavex {
namespace {

// Tests that add this TrueType font read it from this absolute path, so the font must be installed
// there.
const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Holds at most one open canvas: Open adds a 612 by 792 point page and opens it, Text reads the
// content stream written so far, and Save closes the canvas and writes the document. Whatever
// closes the canvas also sets it to nullptr, so TearDown closes only a canvas still open.
class CanvasTextTest : public test::DocumentTest {
 protected:
  void TearDown() override {
    if (canvas) CanvasClose(canvas, 0);
    DocumentTest::TearDown();
  }
  // At the default 72 dpi canvas units are points: the underline cases put y 100 on the baseline
  // 792 - 100 = 692. Each call overwrites `canvas`, so an earlier canvas must be closed first, as
  // the case loop does.
  PageCanvas* Open(uint32_t dpi = 72) {
    const uint32_t page = DocAppendPage(document, 612, 792);
    canvas = PageOpenCanvas(document, page, dpi);
    return canvas;
  }
  // The bytes are taken as they stand, so an expectation ends wherever drawing left the stream,
  // often inside an open text object.
  std::string Text() {
    return std::string(reinterpret_cast<const char*>(StreamGetBuffer(canvas->content)),
                       StreamGetSize(canvas->content));
  }
  std::string Save() {
    CanvasClose(canvas, 0);
    canvas = nullptr;
    const std::string path = scratch.File("text.pdf");
    DocSaveToFile(document, path.c_str());
    return path;
  }
 public:
  int32_t Helvetica() { return int32_t(DocAddStandardFont(document, kHelvetica, kWinAnsiEncoding)); }
  // A TrueType font is shown through an 8-bit resource and a Unicode one with two-byte hex codes;
  // they are named /Fnt0 and /Fnt1 in the order text first needs them.
  int32_t DejaVu() { return int32_t(DocAddTrueTypeFontFile(document, kDejaVuSans.c_str())); }
  PageCanvas* canvas = nullptr;
  test::ScratchDir scratch;
};

// Each case draws on a new page and compares the whole content stream, so an extra or reordered
// operator fails it. The canvas is closed only after the comparison, which is why most
// expectations end without ET.
TEST_F(CanvasTextTest, OperatorsByteForByte) {
  const struct {
    const char* name;
    std::function<void(CanvasTextTest&, PageCanvas*)> draw;
    const char* text;
  } cases[] = {
      {"Hi in Helvetica at 12 points, the ascent moving the point down",
       [](CanvasTextTest& t, PageCanvas* c) {
         // The size goes into Tm and Tf gets 1. y 20, taken from the top, becomes 763.264 = 792 -
         // 20 - 8.736, lowered by the font's ascent at 12 points.
         CanvasSetFont(c, t.Helvetica(), 0, 12, 0);
         CanvasTextOut(c, "Hi", 10, 20, 0);
       },
       "BT\n12 0 0 12 10 763.264 Tm\n/Fnt0 1 Tf\n(Hi) Tj\n"},
      {"two texts: one BT, one Tf; after Q the font again",
       [](CanvasTextTest& t, PageCanvas* c) {
         // A text object cannot span q and Q, so restoring the state writes ET first. The second
         // text reuses the open BT and font, writing only a new Tm; after Q the c needs its own BT
         // and Tf, and its 792 shows the baseline setting outlived the restore.
         CanvasSaveState(c);
         CanvasSetFont(c, t.Helvetica(), 0, 10, 0);
         CanvasSetTextBaseline(c, 1);
         CanvasTextOut(c, "a", 0, 0, 0);
         CanvasTextOut(c, "b", 0, 0, 0);
         CanvasRestoreState(c);
         CanvasTextOut(c, "c", 0, 0, 0);
       },
       "q\nBT\n10 0 0 10 0 792 Tm\n/Fnt0 1 Tf\n(a) Tj\n10 0 0 10 0 792 Tm\n(b) Tj\nET\nQ\n"
       "BT\n10 0 0 10 0 792 Tm\n/Fnt0 1 Tf\n(c) Tj\n"},
      {"escapes of a literal string",
       [](CanvasTextTest& t, PageCanvas* c) {
         // CanvasWriteText shows text at the current position, with no BT or Tm. Parentheses and
         // the backslash get a backslash; CR and LF become \r and \n.
         CanvasSetFont(c, t.Helvetica(), 0, 10, 0);
         CanvasWriteText(c, "(a)\\\r\n");
       },
       "/Fnt0 1 Tf\n(\\(a\\)\\\\\\r\\n) Tj\n"},
      {"spacings in text space, again for a new size",
       [](CanvasTextTest& t, PageCanvas* c) {
         // Spacings given in canvas units are written in text space, divided by the size: 2 / 10 =
         // 0.2 Tc, 5 / 10 = 0.5 Tw. Setting an unchanged 2 writes nothing, and size 20 rewrites
         // both as 0.1 and 0.25. No Tf appears because a font is written only when text is shown.
         CanvasSetFont(c, t.Helvetica(), 0, 10, 0);
         CanvasSetCharSpacing(c, 2);
         CanvasSetWordSpacing(c, 5);
         CanvasSetCharSpacing(c, 2);
         CanvasSetFont(c, t.Helvetica(), 0, 20, 0);
         CanvasSetHorizontalScaling(c, 50);
         CanvasSetTextRenderMode(c, 1);
       },
       "BT\n0.2 Tc\n0.5 Tw\n0.1 Tc\n0.25 Tw\n50 Tz\n1 Tr\n"},
      {"8-bit, Unicode and back in one TrueType font",
       [](CanvasTextTest& t, PageCanvas* c) {
         CanvasSetFont(c, t.DejaVu(), 0, 10, 0);
         const std::u16string text = u"A\u03a9B";
         CanvasWriteUnicodeText(c, reinterpret_cast<const uint16_t*>(text.data()), 3);
       },
       "/Fnt0 1 Tf\n(A) Tj\n/Fnt1 1 Tf\n<033e> Tj\n/Fnt0 1 Tf\n(B) Tj\n"},
      {"underline at angle 0: one re bar 3 points below, filled",
       [](CanvasTextTest& t, PageCanvas* c) {
         // The 1 after the font index turns on underlining. The bar follows ET: 3 points under the
         // 692 baseline, as wide as the a (556 thousandths at 10 points = 5.56), 0.5 high, filled.
         CanvasSetFont(c, t.Helvetica(), 1, 10, 0);
         CanvasSetTextBaseline(c, 1);
         CanvasTextOut(c, "a", 0, 100, 0);
       },
       "BT\n10 0 0 10 0 692 Tm\n/Fnt0 1 Tf\n(a) Tj\nET\n0 689 5.56 0.5 re\nf\n"},
      {"strike-out stroked in rendering mode 1",
       [](CanvasTextTest& t, PageCanvas* c) {
         // The last argument turns on strike-out, 2.5 points above the baseline at 694.5.
         // Rendering mode 1 strokes the text, so the bar is stroked with S rather than filled.
         CanvasSetFont(c, t.Helvetica(), 0, 10, 1);
         CanvasSetTextRenderMode(c, 1);
         CanvasSetTextBaseline(c, 1);
         CanvasTextOut(c, "a", 0, 100, 0);
       },
       "BT\n1 Tr\n10 0 0 10 0 692 Tm\n/Fnt0 1 Tf\n(a) Tj\nET\n0 694.5 5.56 0.5 re\nS\n"},
  };
  for (const auto& c : cases) {
    Open();
    c.draw(*this, canvas);
    EXPECT_EQ(Text(), c.text) << c.name;
    // Closing here lets the next case's Open start on a fresh page; clearing the pointer keeps
    // TearDown from closing it again.
    CanvasClose(canvas, 0);
    canvas = nullptr;
  }
}

// A, space and a are 667, 278 and 556 thousandths, so "A a" at 10 points measures 15.01. Word
// spacing of -2 leaves it unchanged; horizontal scaling of 50 halves it to 7.505. Unicode
// measuring with a standard font raises even for an empty text.
TEST_F(CanvasTextTest, MeasuringIgnoresNegativeSpacingAndFollowsScaling) {
  Open();
  CanvasSetFont(canvas, Helvetica(), 0, 10, 0);
  EXPECT_DOUBLE_EQ(CanvasMeasureText(canvas, "A a"), (667 + 278 + 556) * 0.01);
  CanvasSetWordSpacing(canvas, -2);
  EXPECT_DOUBLE_EQ(CanvasMeasureText(canvas, "A a"), (667 + 278 + 556) * 0.01);
  CanvasSetHorizontalScaling(canvas, 50);
  EXPECT_DOUBLE_EQ(CanvasMeasureText(canvas, "A a"), (667 + 278 + 556) * 0.005);
  EXPECT_EQ(test::RaisedBy(context, [&] { CanvasMeasureUnicode(canvas, nullptr, 0); }),
            err::kUnicodeForTrueTypeOnly);
}

// Index 0 before any font is added is out of bounds. With a standard font selected, Unicode text
// and CanvasEmitFont with 1 both raise the TrueType-only error.
TEST_F(CanvasTextTest, ErrorsOfFontSelectionAndUnicodeText) {
  Open();
  EXPECT_EQ(test::RaisedBy(context, [&] { CanvasSetFont(canvas, 0, 0, 10, 0); }), err::kOutOfBound);
  CanvasSetFont(canvas, Helvetica(), 0, 10, 0);
  const uint16_t text[] = {'A'};
  EXPECT_EQ(test::RaisedBy(context, [&] { CanvasWriteUnicodeText(canvas, text, 1); }),
            err::kUnicodeForTrueTypeOnly);
  EXPECT_EQ(test::RaisedBy(context, [&] { CanvasEmitFont(canvas, 1); }), err::kUnicodeForTrueTypeOnly);
}

// The bytes are turned into Unicode and shown through the Unicode resource alone, which therefore
// takes /Fnt0 here; the omega gives the same 033e as in the mixed byte-for-byte case.
TEST_F(CanvasTextTest, CodePageTextIsShownThroughUnicode) {
  Open();
  CanvasSetFontEx(canvas, DejaVu(), 161, 10, 0, 0);  // GREEK_CHARSET: code page 1253
  CanvasWriteText(canvas, "\xd9\xeb");                 // capital omega, small lambda
  EXPECT_EQ(Text(), "/Fnt0 1 Tf\n<033e0350> Tj\n");
}

// A glyph no character maps to can be shown only by index. The loop stops at the first glyph above
// 0 without a character; glyph 36 goes out as (A) through the 8-bit resource, the unmapped one as
// four hex digits through the Unicode resource. Marking it used must keep it in the subset, so
// after embedding the CID font's W array has a run starting at its index.
TEST_F(CanvasTextTest, GlyphShownByIndexAloneIsKeptInTheSubset) {
  Open();
  const int32_t index = DejaVu();
  const TrueTypeFont* font = DocGetFont(document, index)->trueType->font;
  uint16_t unmapped = 1;
  while (TrueTypeLookupGlyph(font, unmapped)) ++unmapped;
  CanvasSetFont(canvas, index, 0, 10, 0);
  const uint16_t glyphs[] = {36, unmapped};
  CanvasWriteGlyphs(canvas, glyphs, 2);
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04x", unmapped);
  EXPECT_EQ(Text(), std::string("/Fnt0 1 Tf\n(A) Tj\n/Fnt1 1 Tf\n<") + hex + "> Tj\n");
  EXPECT_EQ(font->glyphs[unmapped].used, 1);
  DocEmbedFonts(document);
  const std::string widths =
      test::WrittenText(CosDictGet(DocGetFont(document, index)->trueType->unicode->cidFont, Name("W")));
  EXPECT_NE(widths.find(" " + std::to_string(unmapped) + "["), std::string::npos) << widths;
}

// Draws with a standard font, a TrueType font as 8-bit and Unicode text, and an embedded Type 1
// font, then checks the saved file with pdffonts, pdftotext and qpdf. In both 8-bit fonts \x80
// must read back as the euro.
TEST_F(CanvasTextTest, PagesOfEveryFontKindReadBack) {
  Open();
  CanvasSetFont(canvas, Helvetica(), 0, 12, 0);
  CanvasTextOut(canvas, "Standard (text)", 72, 72, 0);
  CanvasSetFont(canvas, DejaVu(), 1, 12, 0);
  CanvasTextOut(canvas, "TrueType \x80 text", 72, 100, 0);
  const std::u16string greek = u"\u0391\u03b8\u03ae\u03bd\u03b1 \u20ac \u201cq\u201d";
  CanvasTextOutUnicode(canvas, reinterpret_cast<const uint16_t*>(greek.data()),
                       uint32_t(greek.size()), 72, 130, 0);
  CanvasSetFont(canvas, int32_t(DocAddType1FontFile(document, "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb")), 0, 12, 0);
  CanvasTextOut(canvas, "Type 1 caf\xe9 \x80", 72, 160, 0);
  const std::string path = Save();
  const std::string fonts = test::RunCommand("pdffonts " + path);
  // pdffonts pads its columns, so each string must match its layout exactly; the last three
  // columns are emb, sub and uni.
  EXPECT_NE(fonts.find("Helvetica                            Type 1            WinAnsi          no  no  no"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("DejaVuSans                           TrueType          WinAnsi          yes no  no"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("DejaVuSans                           CID TrueType      Identity-H       yes no  yes"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("NimbusSans-Regular                   Type 1            WinAnsi          yes no  no"), std::string::npos) << fonts;
  const std::string text = test::RunCommand("pdftotext -q -raw " + path + " -");
  EXPECT_EQ(text,
            "Standard (text)\nTrueType \xe2\x82\xac text\n"
            "\xce\x91\xce\xb8\xce\xae\xce\xbd\xce\xb1 \xe2\x82\xac \xe2\x80\x9cq\xe2\x80\x9d\n"
            "Type 1 caf\xc3\xa9 \xe2\x82\xac\n\f");
  EXPECT_EQ(test::RunCommand("qpdf --check " + path + " >/dev/null; echo $?"), "0\n");
}

// The width of each named glyph in an AFM file.
std::map<std::string, int> AfmWidthsByName(const std::string& path) {
  std::map<std::string, int> widths;
  std::istringstream afm(test::ReadFileBytes(path));
  std::string line;
  while (std::getline(afm, line)) {
    const size_t wx = line.find("WX ");
    const size_t name = line.find("; N ");
    if (line.rfind("C ", 0) != 0 || wx == std::string::npos || name == std::string::npos) continue;
    widths[line.substr(name + 4, line.find(' ', name + 4) - name - 4)] = std::stoi(line.substr(wx + 3));
  }
  return widths;
}

// The text drawn on page 1, as pdftotext and mutool give it.
std::pair<std::string, std::string> ExtractedTexts(const std::string& path) {
  auto trimmed = [](std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\f')) text.pop_back();
    return text;
  };
  return {trimmed(test::RunCommand("pdftotext -q " + path + " -")),
          trimmed(test::RunCommand("mutool draw -q -F txt " + path + " 1 2>/dev/null"))};
}

// Where the text inked the page in Poppler and in MuPDF at 144 dpi: the two
// must agree, and the ink must span the width the engine measured (less
// the first glyph's left and the last glyph's right bearing).
void ExpectInkSpans(const std::string& path, double measuredPoints, double bearingsPoints) {
  const test::PixelBox poppler = test::DarkBox(test::RenderPage(path, 1, 144), 160);
  const test::PixelBox mupdf = test::DarkBox(test::RenderPageMuPdf(path, 1, 144), 160);
  ASSERT_FALSE(poppler.empty);
  ASSERT_FALSE(mupdf.empty);
  EXPECT_NEAR(poppler.left, mupdf.left, 2);
  EXPECT_NEAR(poppler.right, mupdf.right, 2);
  EXPECT_NEAR(poppler.right - poppler.left, (measuredPoints - bearingsPoints) * 2, 4);
}

TEST_F(CanvasTextTest, Type1TextBeyondAsciiShowsAndExtractsInEveryReader) {
  Open();
  CanvasSetFont(canvas, int32_t(DocAddType1FontFile(document, "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb")), 0, 24, 0);
  // The split after \xdf keeps the hex escape from swallowing the e, itself a hex digit.
  const char* line = "Caf\xe9 Stra\xdf" "e \x80";
  CanvasTextOut(canvas, line, 72, 100, 0);
  // Measured in the encoding written: the glyphs WinAnsi names, as the
  // font's AFM gives their widths.
  const std::map<std::string, int> afm = AfmWidthsByName(test::kNimbusSansAfm);
  int sum = 0;
  for (const char* name : {"C", "a", "f", "eacute", "space", "S", "t", "r", "a", "germandbls", "e",
                           "space", "Euro"}) {
    sum += afm.at(name);
  }
  const double measured = CanvasMeasureText(canvas, line);
  EXPECT_DOUBLE_EQ(measured, sum * 24 * 0.001);
  const std::string path = Save();
  const auto [poppler, mupdf] = ExtractedTexts(path);
  EXPECT_EQ(poppler, "Caf\xc3\xa9 Stra\xc3\x9f" "e \xe2\x82\xac");
  EXPECT_EQ(mupdf, poppler);
  // C's left bearing and the euro's right one, from the AFM's bounding
  // boxes: 48, and 556 - 559 (the euro inks past its advance).
  ExpectInkSpans(path, measured, (48 - 3) * 24 * 0.001);
}

// Both missing characters advance by glyph 0's 600 units, so the line measures (684 + 600 + 684) x
// 0.024 = 47.232 points. 0x99 is 153, so the 8-bit widths run from A to it and end with that 600.
// The bearings take (16 + 16) x 24 / 2048 = 0.375 points off the inked width.
TEST_F(CanvasTextTest, CharactersATrueTypeFontLacksAdvanceByGlyphZero) {
  Open();
  const int32_t bare = int32_t(DocAddTrueTypeFontFile(
      document, (std::string(VANTREL_SOURCE_DIR) + "/tests/fixtures/fonts/bare.ttf").c_str()));
  FontRecord* record = DocGetFont(document, bare);
  TrueTypeFont* font = record->trueType->font;
  // The bare font has ASCII and a few letters: the trade mark (8-bit) and
  // Zhe (Unicode) are drawn as its .notdef box, 1229 units at 2048 per em.
  const uint16_t notdef = TrueTypeGlyphWidth(font, 0);
  EXPECT_EQ(notdef, 600);
  CanvasSetFont(canvas, bare, 0, 24, 0);
  CanvasTextOut(canvas, "A\x99" "A", 72, 100, 0);
  const double measured = CanvasMeasureText(canvas, "A\x99" "A");
  EXPECT_DOUBLE_EQ(measured, (684 + 600 + 684) * 24 * 0.001);
  const std::string path = Save();
  const std::string dict = test::WrittenText(record->trueType->ansi->fontDict);
  EXPECT_NE(dict.find("/FirstChar 65/LastChar 153/"), std::string::npos) << dict;
  EXPECT_NE(dict.find(" 600]"), std::string::npos) << dict;
  // A's left and right bearings: 16 and 1401 - 1385 units.
  ExpectInkSpans(path, measured, (16 + 16) * 24 / 2048.0);
}

// Through the Unicode path the missing U+0416 is also drawn as glyph 0, and the CID font's W array
// lists glyph 0 alone, at 600 units.
TEST_F(CanvasTextTest, UnicodeCharactersATrueTypeFontLacksAdvanceByGlyphZero) {
  Open();
  const int32_t bare = int32_t(DocAddTrueTypeFontFile(
      document, (std::string(VANTREL_SOURCE_DIR) + "/tests/fixtures/fonts/bare.ttf").c_str()));
  FontRecord* record = DocGetFont(document, bare);
  CanvasSetFont(canvas, bare, 0, 24, 0);
  const std::u16string text = u"A\u0416A";
  const auto* units = reinterpret_cast<const uint16_t*>(text.data());
  CanvasTextOutUnicode(canvas, units, 3, 72, 100, 0);
  const double measured = CanvasMeasureUnicode(canvas, units, 3);
  EXPECT_DOUBLE_EQ(measured, (684 + 600 + 684) * 24 * 0.001);
  const std::string path = Save();
  EXPECT_EQ(test::WrittenText(CosDictGet(record->trueType->unicode->cidFont,
                                         AtomFromString(context, "W"))),
            "[ 0[ 600]]");
  ExpectInkSpans(path, measured, (16 + 16) * 24 / 2048.0);
}

// Fails allocation 1, then 2, and so on, running the whole sequence on a fresh context and
// document each time until a run succeeds. Each run may end only in success, out of memory or the
// map file error, and must leave no block allocated after freeing. The last check needs the
// successful run at allocation 100 or later, so at least 99 failure points were tried.
TEST(CanvasTextAllocationTest, EveryFailureLeavesNothingBehind) {
  const std::string bare = std::string(VANTREL_SOURCE_DIR) + "/tests/fixtures/fonts/bare.ttf";
  bool succeeded = false;
  uint64_t failAt = 1;
  for (; !succeeded; ++failAt) {
    EngineContext* context = test::CreateCountingContext();
    EngineDocument* document = DocNew(context);
    test::FailAllocation(failAt);
    const ErrorCode code = test::RaisedBy(context, [&] {
      const int32_t standard = int32_t(DocAddStandardFont(document, kHelvetica, kPdfDocEncoding));
      const int32_t trueType = int32_t(DocAddTrueTypeFontFile(document, bare.c_str()));
      PageCanvas* canvas = PageOpenCanvas(document, DocAppendPage(document, 612, 792), 72);
      // If a call raises partway, the lambda is left with the canvas still set and the guard
      // closes it before the leak count.
      struct CanvasGuard {
        PageCanvas* canvas;
        ~CanvasGuard() {
          if (canvas) CanvasClose(canvas, 0);
        }
      } guard{canvas};
      CanvasSetFont(canvas, standard, 1, 10, 0);
      CanvasTextOut(canvas, "Hi", 10, 10, 0);
      CanvasSetFont(canvas, trueType, 0, 10, 0);
      const std::u16string text = u"A\u00c4\u20ac";
      CanvasTextOutUnicode(canvas, reinterpret_cast<const uint16_t*>(text.data()), 3, 10, 30, 0);
      const double advances[] = {8, 8, 8};
      CanvasTextOutUnicodeSpaced(canvas, reinterpret_cast<const uint16_t*>(text.data()), 3, 10,
                                 50, 0, advances);
      // Cleared before the explicit close, so a failure in that close or in embedding is not
      // followed by a second close from the guard.
      guard.canvas = nullptr;
      CanvasClose(canvas, 1);
      DocEmbedFonts(document);
    });
    // A font file held in memory that cannot be allocated reports 6.
    ASSERT_TRUE(code == 0 || code == err::kNotEnoughMemory || code == err::kCannotCreateMapFile)
        << failAt << " " << code;
    succeeded = code == 0;
    test::FailAllocation(0);
    DocFree(document);
    DestroyEngineContext(context);
    ASSERT_EQ(test::LiveBlocks(), 0) << "allocation " << failAt;
  }
  EXPECT_GT(failAt, 100u);
}

}  // namespace
}  // namespace tavex
