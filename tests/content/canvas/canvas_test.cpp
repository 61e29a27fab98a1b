/*
 * Tests the page canvas by the exact operator text it appends to a page's content stream, the
 * values it clamps, the defaults in its record, how it maps canvas points to page space under
 * rotation and crop offsets, how opening and closing treat old content and resources, and how
 * graphics states get resource names. The fixture keeps at most one open canvas and closes it in
 * TearDown when still set, so a test that closes the canvas itself must reset the pointer to null
 * before the test ends.
 */
#include "engine/content/canvas/canvas.h"

#include <cmath>
#include <functional>
#include <string>

#include "engine/content/canvas/page_canvas.h"
#include "engine/core/base/vector.h"
#include "engine/core/document/page_list.h"
#include "engine/core/document/pages.h"
#include "engine/core/filters/stream_decode.h"
#include "support/document_fixture.h"

namespace tavex {
namespace {

using test::RaisedBy;

class CanvasTest : public test::DocumentTest {
 protected:
  void TearDown() override {
    if (canvas) CanvasClose(canvas, 0);
    DocumentTest::TearDown();
  }

  // A new page of the given size and rotation with a canvas on it.
  PageCanvas* Open(uint32_t rotation, uint32_t dpi, double width = 612, double height = 792) {
    const uint32_t page = DocAppendPage(document, width, height);
    PageSetRotation(document, page, static_cast<int32_t>(rotation));
    canvas = PageOpenCanvas(document, page, dpi);
    return canvas;
  }

  std::string Text() { return Text(canvas->content); }
  // The stream buffer is read with its size because it carries no terminating null, and the bytes
  // are compared undecoded.
  static std::string Text(EngineStream* stream) {
    return std::string(reinterpret_cast<const char*>(StreamGetBuffer(stream)),
                       StreamGetSize(stream));
  }

  PageCanvas* canvas = nullptr;
};

// Each case gets a fresh page, and the same expected text holds at all four rotations, so none of
// these operators depend on the page's rotation.
TEST_F(CanvasTest, GraphicsStateOperatorsByteForByte) {
  const struct {
    const char* name;
    uint32_t dpi;
    std::function<void(PageCanvas*)> draw;
    const char* text;
  } cases[] = {
      {"save and restore, the extra restore ignored", 72,
       [](PageCanvas* c) {
         CanvasSaveState(c);
         CanvasSaveState(c);
         CanvasRestoreState(c);
         CanvasRestoreState(c);
         // The third restore has no matching save and writes nothing, so Q never outnumbers q.
         CanvasRestoreState(c);
       },
       "q\nq\nQ\nQ\n"},
      {"dashes", 72,
       [](PageCanvas* c) {
         CanvasSetDash(c, "[4 1 1 1] 0");
         CanvasClearDash(c);
       },
       "[4 1 1 1] 0 d\n[] 0 d\n"},
      {"flatness clamped", 72,
       [](PageCanvas* c) {
         // Flatness is clamped to 0..100: 250 becomes 100 and -3 becomes 0.
         CanvasSetFlatness(c, 250);
         CanvasSetFlatness(c, -3);
         CanvasSetFlatness(c, 50);
       },
       "100 i\n0 i\n50 i\n"},
      {"fill colours clamped", 72,
       [](PageCanvas* c) {
         // Components are clamped to 0..1 (-0.2 to 0, 1.3 to 1, 2 to 1) and written with at most
         // four decimals, so 0.12345 comes out as 0.1234.
         CanvasSetFillColor(c, ColorFromGray(-0.2));
         CanvasSetFillColor(c, ColorFromRgb(0.5, 1.3, 0));
         CanvasSetFillColor(c, ColorFromCmyk(0.1, 0.25, 2, 0.12345));
         // A colour whose first field is 2 matches no expected operator and writes nothing.
         CanvasSetFillColor(c, DeviceColor{2, {0.5, 0.5, 0, 0}});
       },
       "0 g\n0.5 1 0 rg\n0.1 0.25 1 0.1234 k\n"},
      {"stroke colours and both at once", 72,
       [](PageCanvas* c) {
         const DeviceColor cmyk = ColorFromCmyk(0, 0, 0, 1);
         CanvasSetStrokeColor(c, ColorFromGray(0.75));
         CanvasSetStrokeColorRef(c, &cmyk);
         // Setting both colours at once writes the fill operator first, then the stroke one.
         CanvasSetColor(c, ColorFromRgb(1, 0, 0));
         CanvasSetColorRef(c, &cmyk);
         // Gray 7 is clamped to 1, and the colour with first field 5 after it writes nothing.
         const DeviceColor gray = ColorFromGray(7);
         CanvasSetFillColorRef(c, &gray);
         CanvasSetColor(c, DeviceColor{5, {}});
       },
       "0.75 G\n0 0 0 1 K\n1 0 0 rg\n1 0 0 RG\n0 0 0 1 k\n0 0 0 1 K\n1 g\n"},
      {"line parameters at 144 dpi", 144,
       [](PageCanvas* c) {
         // At 144 dpi lengths are halved: width 2 becomes 1 w and miter limit 10 becomes 5 M,
         // while join and cap pass through unchanged.
         CanvasSetLineWidth(c, 2);
         CanvasSetMiterLimit(c, 10);
         CanvasSetLineJoin(c, 1);
         CanvasSetLineCap(c, 2);
       },
       "1 w\n5 M\n1 j\n2 J\n"},
      {"line width at 72 dpi", 72, [](PageCanvas* c) { CanvasSetLineWidth(c, 0.25); }, "0.25 w\n"},
      {"raw text", 72,
       [](PageCanvas* c) {
         CanvasAppendText(c, "1 0 0 1 5 5 cm");
         // AppendText adds no newline, so the empty AppendLine is what ends the raw text's line.
         CanvasAppendLine(c, "");
         CanvasAppendLine(c, "0 0 m");
       },
       "1 0 0 1 5 5 cm\n0 0 m\n"},
      {"an open text object ends before state changes, not before colours", 72,
       [](PageCanvas* c) {
         // inText is set by hand to stand for an open text object; the colour and the line width
         // are written inside it without ET.
         c->inText = 1;
         CanvasSetFillColor(c, ColorFromGray(0));
         CanvasSetLineWidth(c, 1);
         CanvasSaveState(c);
         // Save has already closed the text object and cleared inText, so this EndText writes
         // nothing.
         CanvasEndText(c);
         c->inText = 1;
         CanvasRestoreState(c);
         c->inText = 1;
         CanvasSetDash(c, "[1] 0");
         c->inText = 1;
         CanvasSetFlatness(c, 1);
       },
       "0 g\n1 w\nET\nq\nET\nQ\nET\n[1] 0 d\nET\n1 i\n"},
  };
  // Rotation is the outer loop, so every case runs once per rotation.
  for (uint32_t rotation = 0; rotation < 4; ++rotation) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", rotation " + std::to_string(rotation));
      Open(rotation, c.dpi);
      c.draw(canvas);
      EXPECT_EQ(Text(), c.text);
      CanvasClose(canvas, 0);
      canvas = nullptr;
    }
  }
}

TEST_F(CanvasTest, RestoreMarksTheFontPendingBelowItsDepth) {
  Open(0, 72);
  CanvasSaveState(canvas);
  CanvasSaveState(canvas);
  // Two saves leave saveDepth at 2; restoring to 1 drops below fontDepth 2 and marks the font
  // pending, while the later restore to 0 is not below fontDepth 0 and leaves it clear.
  canvas->fontDepth = 2;
  canvas->fontPending = 0;
  CanvasRestoreState(canvas);
  EXPECT_EQ(canvas->fontPending, 1);
  canvas->fontDepth = 0;
  canvas->fontPending = 0;
  CanvasRestoreState(canvas);
  EXPECT_EQ(canvas->fontPending, 0);
}

TEST_F(CanvasTest, RecordStartsAtTheDefaults) {
  Open(1, 144);
  EXPECT_EQ(canvas->fontSize, 10);
  EXPECT_EQ(canvas->horizontalScaling, 100);
  EXPECT_EQ(canvas->fontIndex, -1);
  EXPECT_EQ(canvas->fontPending, 1);
  EXPECT_EQ(canvas->inText, 0);
  EXPECT_EQ(canvas->textUsed, 0);
  EXPECT_EQ(canvas->saveDepth, 0u);
  EXPECT_EQ(canvas->fontResourceKey, 0u);
  EXPECT_EQ(canvas->imageNameCounter + canvas->fontNameCounter + canvas->graphicsStateNameCounter,
            0u);
  EXPECT_EQ(canvas->worldActive + canvas->placementActive + canvas->pointsThroughPlacement, 0);
  // At 144 dpi the unit and x scales are 72/144 = 0.5 and the device scale is 144/72 = 2.
  EXPECT_EQ(canvas->unitScale, 0.5);
  EXPECT_DOUBLE_EQ(canvas->deviceScale, 2);
  EXPECT_EQ(canvas->xScale, 0.5);
  EXPECT_EQ(canvas->lineEnd, kLineEndPage);
  EXPECT_EQ(canvas->formResources, CosGetNull(document));
  EXPECT_EQ(canvas->rotation, 1u);
}

TEST_F(CanvasTest, MappingFollowsTheDisplayedPage) {
  Open(1, 72);
  double x = 10, y = 20;
  // Rotation 1 at 72 dpi swaps the axes: (10, 20) maps to (20, 10), and width and height swap to
  // 792 by 612.
  CanvasTransformPoint(canvas, x, y);
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 10);
  EXPECT_EQ(CanvasGetWidth(canvas), 792);
  EXPECT_EQ(CanvasGetHeight(canvas), 612);
  CanvasClose(canvas, 0);

  Open(0, 144);
  x = 144, y = 144;
  // Unrotated at 144 dpi, x is halved to 72 and y runs down from the top: 792 - 144/2 = 720.
  CanvasTransformPoint(canvas, x, y);
  EXPECT_EQ(x, 72);
  EXPECT_EQ(y, 720);
  EXPECT_DOUBLE_EQ(CanvasGetWidth(canvas), 1224);
  EXPECT_DOUBLE_EQ(CanvasGetHeight(canvas), 1584);
  CanvasClose(canvas, 0);
  canvas = nullptr;

  // A visible area that starts away from 0: canvas (0, 0) is the corner
  // shown top left, and the inverse brings every point back.
  const uint32_t page = DocAppendPage(document, 612, 792);
  // The crop box is 400 by 600 points; at 144 dpi that is 800 by 1200 canvas units, swapped on odd
  // rotations.
  PageSetBox(document, page, kMediaBox, Rect{600, 800, 100, 50});
  PageSetBox(document, page, kCropBox, Rect{150, 100, 550, 700});
  // Canvas (0, 0) lands on the crop corner shown top left: (150, 700) unrotated, then (150, 100),
  // (550, 100) and (550, 700) as the page turns.
  const double corners[4][2] = {{150, 700}, {150, 100}, {550, 100}, {550, 700}};
  for (uint32_t rotation = 0; rotation < 4; ++rotation) {
    SCOPED_TRACE(rotation);
    PageSetRotation(document, page, static_cast<int32_t>(rotation));
    canvas = PageOpenCanvas(document, page, 144);
    double cx = 0, cy = 0;
    CanvasTransformPoint(canvas, cx, cy);
    EXPECT_EQ(cx, corners[rotation][0]);
    EXPECT_EQ(cy, corners[rotation][1]);
    const bool turned = rotation % 2 == 1;
    EXPECT_DOUBLE_EQ(CanvasGetWidth(canvas), turned ? 1200 : 800);
    EXPECT_DOUBLE_EQ(CanvasGetHeight(canvas), turned ? 800 : 1200);
    // Points outside the page also survive the round trip to within 1e-9.
    for (const auto& point : {std::pair{0.0, 0.0}, std::pair{13.5, 700.25}, {-40.0, 2000.0}}) {
      double px = point.first, py = point.second;
      CanvasTransformPoint(canvas, px, py);
      CanvasInverseTransformPoint(canvas, px, py);
      EXPECT_NEAR(px, point.first, 1e-9);
      EXPECT_NEAR(py, point.second, 1e-9);
    }
    CanvasClose(canvas, 0);
    canvas = nullptr;
  }
}

TEST_F(CanvasTest, OpeningAppendsAfterOldContentOnANewLine) {
  const uint32_t page = DocAppendPage(document, 200, 200);
  canvas = PageOpenCanvas(document, page, 72);
  EXPECT_EQ(StreamGetSize(canvas->content), 0u);
  CanvasAppendLine(canvas, "0 0 m");
  // Closing with 1 leaves the stream filtered, and Length is updated to the stored, encoded size.
  CanvasClose(canvas, 1);
  CosObject* stream = PageGetContentStream(document, page, 0);
  EXPECT_TRUE(CosStreamIsFiltered(stream));
  EXPECT_EQ(CosGetInteger(CosDictGet(stream, Name("Length"))),
            static_cast<int32_t>(StreamGetSize(CosStreamGetData(stream))));

  // A compressed stream is decoded in place and the canvas follows it.
  canvas = PageOpenCanvas(document, page, 72);
  // Reopening decodes the stream in place: the filter entry is gone and Length is 6, the bytes of
  // "0 0 m\n".
  EXPECT_FALSE(CosStreamIsFiltered(stream));
  EXPECT_EQ(test::WrittenText(CosStreamGetDict(stream)), "<</Length 6>>");
  CanvasAppendLine(canvas, "1 1 l");
  // Opening starts a new line after the old content, so the stream grows to 6 + 1 + 6 = 13 bytes.
  EXPECT_EQ(Text(), "0 0 m\n\n1 1 l\n");
  CanvasClose(canvas, 0);
  canvas = nullptr;
  EXPECT_EQ(test::WrittenText(CosStreamGetDict(stream)), "<</Length 13>>");
}

TEST_F(CanvasTest, ClosingAddsTheTextProcSetOnlyAfterText) {
  const uint32_t page = DocAppendPage(document, 200, 200);
  CosObject* resources = PageUseOwnResources(document, page);
  canvas = PageOpenCanvas(document, page, 72);
  // A canvas that wrote no text adds no ProcSet.
  CanvasClose(canvas, 0);
  EXPECT_EQ(test::WrittenText(resources), "<<>>");

  canvas = PageOpenCanvas(document, page, 72);
  canvas->textUsed = 1;
  canvas->inText = 1;
  // Closing with a text object still open writes ET and adds /PDF and /Text to ProcSet.
  CanvasClose(canvas, 0);
  EXPECT_EQ(test::WrittenText(resources), "<</ProcSet[ /PDF/Text]>>");
  EXPECT_EQ(Text(CosStreamGetData(PageGetContentStream(document, page, 0))), "ET\n");

  CosObject* procSet = CosNewArray(document, 0, 2);
  CosArrayAppend(procSet, CosNewName(document, 0, Name("PDF")));
  CosArrayAppend(procSet, CosNewName(document, 0, Name("ImageB")));
  // An existing ProcSet keeps its entries and gets /Text appended.
  CosDictPut(resources, Name("ProcSet"), procSet);
  canvas = PageOpenCanvas(document, page, 72);
  canvas->textUsed = 1;
  CanvasClose(canvas, 0);
  canvas = nullptr;
  EXPECT_EQ(test::WrittenText(resources), "<</ProcSet[ /PDF/ImageB/Text]>>");
}

TEST_F(CanvasTest, GraphicsStatesAreNamedOncePerDictionary) {
  Open(0, 72);
  // The document has no graphics states yet, so index 0 is out of bounds; with two states index 2
  // is, and neither failed call writes anything.
  EXPECT_EQ(RaisedBy(context, [&] { CanvasSetExtGState(canvas, 0); }), err::kOutOfBound);
  CosObject* states[2] = {CosNewDict(document, 1, 1), CosNewDict(document, 1, 1)};
  document->extGStates = ElementVectorNew(context, sizeof(CosObject*), 2);
  for (CosObject* state : states) ElementVectorAppend(document->extGStates, &state);
  EXPECT_EQ(RaisedBy(context, [&] { CanvasSetExtGState(canvas, 2); }), err::kOutOfBound);
  EXPECT_EQ(Text(), "");
  CosObject* taken = CosNewDict(document, 0, 1);
  // Occupying GS1 shows that names already in the dictionary are skipped.
  CosDictPut(taken, Name("GS1"), CosNewInteger(document, 0, 0));
  CosDictPut(canvas->resources, Name("ExtGState"), taken);
  // gs is written without ET, so setting a graphics state leaves an open text object open.
  canvas->inText = 1;
  CanvasSetExtGState(canvas, 0);
  CanvasSetExtGState(canvas, 0);
  CanvasSetExtGState(canvas, 1);
  // The same state reuses its name GS0, and the second state skips the occupied GS1 and gets GS2;
  // each entry is an indirect reference.
  EXPECT_EQ(Text(), "/GS0 gs\n/GS0 gs\n/GS2 gs\n");
  const std::string expected = "<</GS1 0/GS0 " + std::to_string(states[0]->number) +
                               " 0 R/GS2 " + std::to_string(states[1]->number) + " 0 R>>";
  EXPECT_EQ(test::WrittenText(CosDictGet(canvas->resources, Name("ExtGState"))), expected);
}

}  // namespace
}  // namespace tavex
