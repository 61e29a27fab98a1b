// Field appearances drawn on appearance canvases: the operators written for
// small fields byte for byte, shrinking text to fit, list-box pages and top
// indexes, and numbers under another locale.
#include "engine/forms/appearance/field_appearance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine/content/canvas/annot_canvas.h"
#include "engine/content/fonts/document_fonts.h"
#include "engine/core/document/page_list.h"
#include "support/comma_locale.h"
#include "support/document_fixture.h"

namespace tavex {
namespace {

// A record with the creation defaults of a field of the kind.
FieldRecord Field(FieldKind kind) {
  // Value-initialised, so every member not set below starts zeroed; text stays null and alignment
  // 0 unless a case sets them.
  FieldRecord record{};
  record.kind = kind;
  // Helvetica at 8 points in black: the "8 0 0 8 ... Tm" and "0 g" in the expected operators come
  // from here.
  record.font = FieldFont{1, kHelvetica, 8.0, ColorFromGray(0)};
  // Black border, white background and a border width of 1, written as "0 G 1 w 1 g" at the head
  // of most expected streams.
  record.box = FieldBox{Rect{0, 0, 0, 0}, ColorFromGray(0), ColorFromGray(1), 1.0};
  // An inset of 1 gives the push buttons' 1-unit bevel bands and the 58 x 18 inner box of a 60 x
  // 20 button.
  record.captionInset = 1.0;
  // 0x36 is '6', the ZapfDingbats glyph that the check-box case measures at 761/1000 of the size.
  record.markChar = 0x36;
  return record;
}

// Each test gets a document with one 400 x 300 page; cases draw on an appearance canvas of that
// page and compare the canvas's content bytes.
class FieldAppearanceTest : public test::DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    page = DocAppendPage(document, 400, 300);
  }
  void TearDown() override {
    // A canvas left open by the last case is closed before the document goes.
    if (canvas) CanvasClose(canvas, 0);
    DocumentTest::TearDown();
  }
  // An appearance canvas of w x h points (72 dpi, line end a blank).
  PageCanvas* Open(double w, double h) {
    // Reopening drops the previous case's canvas, so Text() shows only what the new case draws.
    if (canvas) CanvasClose(canvas, 0);
    const Rect rect{0, 0, w, h};
    // The new canvas lands in the fixture's canvas member, which Text() and TearDown read.
    AnnotOpenAppearanceCanvasByRef(document, page, &rect, nullptr, 0, 0, 72, &canvas);
    return canvas;
  }
  std::string Text() const {
    // The string is built from the stream's size, so the bytes are taken as they are and no
    // terminator is needed.
    return std::string(reinterpret_cast<const char*>(StreamGetBuffer(canvas->content)),
                       StreamGetSize(canvas->content));
  }
  uint32_t page = 0;
  PageCanvas* canvas = nullptr;
};

// Lighter moves each component halfway to 1 and darker halves it, e.g. gray 0.5 gives 0.75 and
// 0.25; for CMYK lighter keeps K at 1 while darker halves K too. A two-component colour gives the
// no-colour gray both ways.
TEST(FieldColorTest, LighterDarkerAndLineHeights) {
  const struct {
    DeviceColor color;
    DeviceColor lighter;
    DeviceColor darker;
  } cases[] = {
      {ColorFromGray(0.5), ColorFromGray(0.75), ColorFromGray(0.25)},
      {ColorFromRgb(0, 0.5, 1), ColorFromRgb(0.5, 0.75, 1), ColorFromRgb(0, 0.25, 0.5)},
      {ColorFromCmyk(0, 0.2, 0.4, 1), ColorFromCmyk(0.5, 0.6, 0.7, 1),
       ColorFromCmyk(0, 0.1, 0.2, 0.5)},
      // No colour is an ordinary value here; the canvas clamps it.
      {ColorFromGray(kFieldNoColor), ColorFromGray(1750), ColorFromGray(1749.5)},
      {DeviceColor{2, {0.5, 0.5, 0, 0}}, ColorFromGray(kFieldNoColor),
       ColorFromGray(kFieldNoColor)},
  };
  for (const auto& c : cases) {
    for (const auto& [result, expected] :
         {std::pair{FieldColorLighter(c.color), c.lighter},
          std::pair{FieldColorDarker(c.color), c.darker}}) {
      EXPECT_EQ(result.components, expected.components);
      for (uint32_t i = 0; i < expected.components; ++i) {
        // The input's component count tells which case failed.
        EXPECT_DOUBLE_EQ(result.values[i], expected.values[i]) << c.color.components;
      }
    }
  }
  // 1.588 is the factor the list-box test uses: 1.588 x 5.824 = 9.248512 points per line at 8
  // points. With 0 as the first argument, or with font 14, the factor is 1.6.
  EXPECT_EQ(FieldLineHeightFactor(1, kHelvetica), 1.588);
  EXPECT_EQ(FieldLineHeightFactor(1, kTimesBoldItalic), 1.8);
  EXPECT_EQ(FieldLineHeightFactor(1, kCourierOblique), 1.516);
  EXPECT_EQ(FieldLineHeightFactor(1, kZapfDingbats), 0.963);
  EXPECT_EQ(FieldLineHeightFactor(1, 14), 1.6);
  EXPECT_EQ(FieldLineHeightFactor(0, kHelvetica), 1.6);
}

// Each case gets a fresh w x h canvas and its whole content stream must match exactly; numbers are
// cut to four decimals, not rounded, as 2/3 written 0.6666 shows.
TEST_F(FieldAppearanceTest, OperatorsByteForByte) {
  const struct {
    const char* name;
    double w, h;
    std::function<void(PageCanvas*)> draw;
    const char* text;
  } cases[] = {
      {"edit box: Hello middle left, top-left corner at (2, 7.088)", 100, 20,
       [](PageCanvas* c) {
         FieldRecord f = Field(kFieldKindEditBox);
         f.text = const_cast<char*>("Hello");
         // 7.088 is the inner box's middle, 10, less half the ascent at 8 points, 5.824 / 2.
         f.alignment = 3;
         FieldDrawTextAppearance(c, &f);
       },
       "0 G 1 w 1 g 0 0 100 20 re B /Tx BMC q 2 2 96 16 re BT 0 g 8 0 0 8 2 7.088 Tm "
       "/Fnt0 1 Tf (Hello) Tj ET Q EMC "},
      {"edit box: no shrinking of a text wider than the box; no text shows ()", 20, 20,
       [](PageCanvas* c) {
         FieldRecord f = Field(kFieldKindEditBox);
         // At position 0 the baseline is the inner top, 18, less the ascent 5.824, giving 12.176;
         // the text is written whole though it is wider than the 16-unit inner box.
         f.text = const_cast<char*>("Hello world");
         f.alignment = 9;  // as 0
         FieldDrawTextAppearance(c, &f);
         // The second draw appends to the same canvas; a null text lays out as an empty string
         // with the same matrix.
         f.text = nullptr;
         FieldDrawTextAppearance(c, &f);
       },
       "0 G 1 w 1 g 0 0 20 20 re B /Tx BMC q 2 2 16 16 re BT 0 g 8 0 0 8 2 12.176 Tm "
       "/Fnt0 1 Tf (Hello world) Tj ET Q EMC "
       "0 G 1 w 1 g 0 0 20 20 re B /Tx BMC q 2 2 16 16 re BT 0 g 8 0 0 8 2 12.176 Tm "
       "/Fnt0 1 Tf () Tj ET Q EMC "},
      {"combo box: middle left, whatever the alignment", 100, 20,
       [](PageCanvas* c) {
         FieldRecord f = Field(kFieldKindComboBox);
         f.text = const_cast<char*>("Hello");
         // The matrix is the same as the edit box's at alignment 3; only the font colour, written
         // "0 0.5 1 rg", differs.
         f.alignment = 8;
         f.font.color = ColorFromRgb(0, 0.5, 1);
         FieldDrawComboBox(c, &f);
       },
       "0 G 1 w 1 g 0 0 100 20 re B /Tx BMC q 2 2 96 16 re BT 0 0.5 1 rg 8 0 0 8 2 7.088 Tm "
       "/Fnt0 1 Tf (Hello) Tj ET Q EMC "},
      {"check box off: the empty square", 20, 20,
       [](PageCanvas* c) {
         const FieldRecord f = Field(kFieldKindCheckBox);
         // State 0 writes the square only, with no text object.
         FieldDrawCheckMark(c, &f, 0);
       },
       "q 1 w 0 G 1 g 0 0 20 20 re B Q "},
      {"check box on: ZapfDingbats 15 shrunk until the mark fits (0, 0, 19, 15.6)", 20, 20,
       [](PageCanvas* c) {
         FieldRecord f = Field(kFieldKindCheckBox);
         f.font.color = ColorFromRgb(1, 0, 0);
         FieldDrawCheckMark(c, &f, 1);
       },
       // '6' is 761/1000 wide: 11.415 units at 15, fitting at once.
       "q 1 w 0 G 1 g 0 0 20 20 re B 1 0 0 rg BT 15 0 0 15 3.7924 4.6999 Tm /Fnt0 1 Tf (6) Tj ET "
       "Q "},
      {"radio button on, circle of centre (15, 10) and radius 8", 30, 20,
       [](PageCanvas* c) {
         FieldRecord f = Field(kFieldKindRadioButton);
         f.markShape = kFieldMarkCircle;
         // The curve's control offset 4.4182 is 8 x 0.55228, the well-known Bézier approximation
         // of a quarter circle, cut to four decimals.
         f.markChar = 0x16c;  // the low byte 'l', a filled circle
         FieldDrawCheckMark(c, &f, 1);
       },
       "q 1 w 0 G 1 g 23 10 m 23 5.5817 19.4182 2 15 2 c 10.5817 2 7 5.5817 7 10 c "
       "7 14.4182 10.5817 18 15 18 c 19.4182 18 23 14.4182 23 10 c B 0 g BT 15 0 0 15 8.5674 "
       "4.6999 Tm /Fnt0 1 Tf (l) Tj ET Q "},
      {"push button normal, inset 1: bands 1 unit wide, caption centred", 60, 20,
       [](PageCanvas* c) {
         FieldRecord f = Field(kFieldKindPushButton);
         f.text = const_cast<char*>("OK");
         // The bands are the lighter and darker of this 0.5 gray; "OK" is 1.445 units per point,
         // 11.56 at 8, so it starts at (60 − 11.56) / 2 = 24.22.
         f.box.backgroundColor = ColorFromGray(0.5);
         FieldDrawPushButtonNormal(c, &f);
       },
       "q 1 w 0.75 g 0 0 m 0 20 l 60 20 l 59 19 l 1 19 l 1 1 l 0 0 l f 0.25 g 0 0 m 60 0 l "
       "60 20 l 59 19 l 59 1 l 1 1 l 0 0 l f 0.5 g 1 1 58 18 re f 0 G 0 0 60 20 re S Q 0 g BT "
       "8 0 0 8 24.22 7.088 Tm /Fnt0 1 Tf (OK) Tj "},
      {"push button without border colour: no border line", 60, 20,
       [](PageCanvas* c) {
         FieldRecord f = Field(kFieldKindPushButton);
         f.box.borderColor = ColorFromGray(kFieldNoColor);
         f.box.backgroundColor = ColorFromGray(kFieldNoColor);
         // With no border colour no "S" stroke is written, and the lighter and darker of the
         // no-colour gray come out as "1 g".
         FieldDrawBevel(c, &f, FieldColorLighter(f.box.backgroundColor),
                        FieldColorDarker(f.box.backgroundColor));
       },
       "q 1 w 1 g 0 0 m 0 20 l 60 20 l 59 19 l 1 19 l 1 1 l 0 0 l f 1 g 0 0 m 60 0 l 60 20 l "
       "59 19 l 59 1 l 1 1 l 0 0 l f 1 g 1 1 58 18 re f Q "},
      {"push button down after normal, inset 1: 2/3 wide bands, caption box one unit higher",
       60, 20,
       [](PageCanvas* c) {
         FieldRecord f = Field(kFieldKindPushButton);
         f.text = const_cast<char*>("OK");
         f.box.backgroundColor = ColorFromGray(0.5);
         FieldDrawPushButtonDown(c, &f);
         // Drawing the down state changes the record: the inset drops from 1 to 2/3, the bands
         // swap to dark above and light below, and the caption moves up one unit, from 7.088 to
         // 8.088.
         EXPECT_DOUBLE_EQ(f.captionInset, 2.0 / 3.0);
       },
       "q 1 w 0.25 g 0 0 m 0 20 l 60 20 l 59.3333 19.3333 l 0.6666 19.3333 l 0.6666 0.6666 l "
       "0 0 l f 0.75 g 0 0 m 60 0 l 60 20 l 59.3333 19.3333 l 59.3333 0.6666 l 0.6666 0.6666 l "
       "0 0 l f 0.5 g 0.6666 0.6666 58.6666 18.6666 re f 0 G 0 0 60 20 re S Q 0 g BT "
       "8 0 0 8 24.22 8.088 Tm /Fnt0 1 Tf (OK) Tj "},
      {"push button caption shrunk in steps of 0.1 from 20 until it fits 58 x 18", 60, 20,
       [](PageCanvas* c) {
         FieldRecord f = Field(kFieldKindPushButton);
         f.text = const_cast<char*>("Hello world");
         f.font.size = 20;
         // The default white background gives bands of 1 and 0.5; x 1.0717 is 1 + (58 − 11.7 x
         // 4.945) / 2, cut to four decimals.
         FieldDrawPushButtonNormal(c, &f);
       },
       // 4.945 units per point: 11.8 is too wide, 11.7 fits.
       "q 1 w 1 g 0 0 m 0 20 l 60 20 l 59 19 l 1 19 l 1 1 l 0 0 l f 0.5 g 0 0 m 60 0 l 60 20 l "
       "59 19 l 59 1 l 1 1 l 0 0 l f 1 g 1 1 58 18 re f 0 G 0 0 60 20 re S Q 0 g BT "
       "11.7 0 0 11.7 1.0717 5.7411 Tm /Fnt0 1 Tf (Hello world) Tj "},
  };
  for (const auto& c : cases) {
    Open(c.w, c.h);
    c.draw(canvas);
    EXPECT_EQ(Text(), c.text) << c.name;
  }
}

// A desktop whose decimal point is a comma changes no number written.
TEST_F(FieldAppearanceTest, NumbersIgnoreTheLocale) {
  // Each call opens a fresh canvas, so the two runs are compared whole; the down state's
  // fractional inset and shrunk caption give many fractional numbers.
  const auto draw = [this] {
    Open(60, 20);
    FieldRecord f = Field(kFieldKindPushButton);
    f.text = const_cast<char*>("Hello world");
    f.font.size = 20;
    f.box.backgroundColor = ColorFromRgb(0.5, 0.25, 1);
    FieldDrawPushButtonDown(canvas, &f);
    return Text();
  };
  // Drawn before the comma locale is set, as the reference.
  const std::string plain = draw();
  test::CommaDecimalLocale comma;
  // Skipped rather than passed when the machine cannot make such a locale.
  if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma could be made";
  EXPECT_EQ(draw(), plain);
  // Checked on the reference too, so a comma written under both locales still fails.
  EXPECT_EQ(plain.find(','), std::string::npos);
}

// The text matrix's size and position written by a layout.
std::string TextMatrix(const std::string& text) {
  // Takes the first " Tm" and the last "BT " before it, returning the six matrix numbers between
  // them; with either missing it returns an empty string.
  const size_t end = text.find(" Tm");
  const size_t start = text.rfind("BT ", end);
  return end == std::string::npos || start == std::string::npos
             ? std::string()
             : text.substr(start + 3, end - start - 3);
}

// Shrinking goes straight to the first size step that fits, however far
// away it is; a box nothing fits takes the first size not above 0.
TEST_F(FieldAppearanceTest, ShrinkingEndsAtTheFirstFittingStep) {
  // "Hello world" is 4.945 units per point, so 58 / 4.945 = 11.729 is the largest fitting size;
  // from 20 the steps of 0.1 stop at 11.7, while from 1e6 they land at 11.6999.
  const struct {
    double size;
    Rect box;
    const char* matrix;
  } cases[] = {
      {20, Rect{0, 0, 58, 18}, "11.7 0 0 11.7 0 11.4824"},
      {1e6, Rect{0, 0, 58, 18}, "11.6999 0 0 11.6999 0 11.4824"},
      // Beyond the step's precision the largest fitting size itself.
      {1e300, Rect{0, 0, 58, 18}, "11.729 0 0 11.729 0 11.4612"},
      {INFINITY, Rect{0, 0, 58, 18}, "11.729 0 0 11.729 0 11.4612"},
      {1e300, Rect{0, 0, -1, 18}, "0 0 0 0 0 20"},
      // Already fitting, and a size that is not a number: left as they are.
      {8, Rect{0, 0, 58, 18}, "8 0 0 8 0 14.176"},
      {NAN, Rect{0, 0, 58, 18}, "0 0 0 0 0 0"},
  };
  for (const auto& c : cases) {
    Open(60, 20);
    const FieldFont font{1, kHelvetica, c.size, ColorFromGray(0)};
    FieldLayoutText(canvas, 1,
                    FieldTextLayout{"Hello world", font, FieldBox{c.box, {}, {}, 0}, 0, 0});
    EXPECT_EQ(TextMatrix(Text()), c.matrix) << c.size;
  }
}

// Ten items in lines of L = 1.588 x A (A the ascent at the size), the page
// of V = trunc(H / L) lines holding the selection shown.
TEST_F(FieldAppearanceTest, ListBoxPagesAndTopIndex) {
  // FieldDrawListBox takes non-const item strings, so the literals are cast.
  char* items[] = {const_cast<char*>("i0"), const_cast<char*>("i1"), const_cast<char*>("i2"),
                   const_cast<char*>("i3"), const_cast<char*>("i4"), const_cast<char*>("i5"),
                   const_cast<char*>("i6"), const_cast<char*>("i7"), const_cast<char*>("i8"),
                   const_cast<char*>("i9")};
  const struct {
    const char* name;
    double h;
    double size;
    uint32_t selection;
    uint32_t top;
    const char* text;
  } cases[] = {
      {"height 40, Helvetica 8: A = 5.824, L = 9.248512, V = 4; selection 5 on page 4-7", 40, 8,
       5, 4,
       // Line k's text top at k x L + 1.712256; the bar over line 1 to 2 L + G / 2.
       "0 G 1 w 1 g 0 0 50 40 re B /Tx BMC q 0 0 0.5 rg 0 0 0.5 rg BT 8 0 0 8 1 32.4637 Tm "
       "/Fnt0 1 Tf (i4) Tj ET 0 0 0.5 rg n 0 19.7907 50 10.9607 re f 1 1 0.5 rg BT "
       "8 0 0 8 1 23.2152 Tm (i5) Tj 0 0 0.5 rg 8 0 0 8 1 13.9667 Tm (i6) Tj 0 0 0.5 rg "
       "8 0 0 8 1 4.7182 Tm (i7) Tj ET Q  EMC\n"},
      {"no selection: the first V items", 40, 8, kFieldNoSelection, kFieldNoTopIndex,
       "0 G 1 w 1 g 0 0 50 40 re B /Tx BMC q 0 0 0.5 rg 0 0 0.5 rg BT 8 0 0 8 1 32.4637 Tm "
       "/Fnt0 1 Tf (i0) Tj 8 0 0 8 1 23.2152 Tm (i1) Tj 8 0 0 8 1 13.9667 Tm (i2) Tj "
       "8 0 0 8 1 4.7182 Tm (i3) Tj ET Q  EMC\n"},
      {"a selection beyond the items counts as none", 40, 8, 10, kFieldNoTopIndex,
       "0 G 1 w 1 g 0 0 50 40 re B /Tx BMC q 0 0 0.5 rg 0 0 0.5 rg BT 8 0 0 8 1 32.4637 Tm "
       "/Fnt0 1 Tf (i0) Tj 8 0 0 8 1 23.2152 Tm (i1) Tj 8 0 0 8 1 13.9667 Tm (i2) Tj "
       "8 0 0 8 1 4.7182 Tm (i3) Tj ET Q  EMC\n"},
      {"lower than one line: no lines", 9, 8, 2, kFieldNoTopIndex,
       "0 G 1 w 1 g 0 0 50 9 re B /Tx BMC q 0 0 0.5 rg Q  EMC\n"},
      {"a line height of 0: no lines", 40, 0, 2, kFieldNoTopIndex,
       "0 G 1 w 1 g 0 0 50 40 re B /Tx BMC q 0 0 0.5 rg Q  EMC\n"},
  };
  for (const auto& c : cases) {
    Open(50, c.h);
    FieldRecord f = Field(kFieldKindListBox);
    f.font.size = c.size;
    f.font.color = ColorFromRgb(0, 0, 0.5);
    // Starting from 7 shows that the value is written back, including kFieldNoTopIndex when no
    // selection is shown.
    uint32_t top = 7;
    FieldDrawListBox(canvas, &f, items, 10, c.selection, &top);
    EXPECT_EQ(top, c.top) << c.name;
    EXPECT_EQ(Text(), c.text) << c.name;
  }
}

}  // namespace
}  // namespace tavex
