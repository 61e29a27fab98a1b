/*
 * Tests the canvas path operators by the exact PDF content they write and by how Poppler renders
 * them. The fixture appends a fresh 612 x 792 page, optionally rotated, for every canvas it opens
 * at 72 dpi. Drawn runs a drawing callback on that canvas and returns its content stream as text.
 * Canvas y grows down the displayed page, so on an unrotated page the expected text flips y
 * against 792, and a world transform maps points before that flip. The last test saves all its
 * pages into one file and relies on pages being numbered in the order its loops open them.
 */
#include "engine/content/canvas/paths.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/content/canvas/canvas.h"
#include "engine/content/canvas/page_canvas.h"
#include "engine/core/document/page_list.h"
#include "engine/core/document/pages.h"
#include "support/document_fixture.h"
#include "support/page_render.h"
#include "support/save_support.h"

namespace tavex {
namespace {

class PathsTest : public test::DocumentTest {
 protected:
  void TearDown() override {
    // A canvas left open by the last Open is closed before the document fixture tears down. Tests
    // that close a canvas themselves set the pointer to null, so it is not closed twice.
    if (canvas) CanvasClose(canvas, 0);
    DocumentTest::TearDown();
  }

  // A canvas at 72 dpi on a new 612 x 792 page turned by rotation.
  PageCanvas* Open(uint32_t rotation = 0) {
    // Closing the previous canvas first means each call writes into a new page, so Drawn's text
    // holds only the callback's output.
    if (canvas) CanvasClose(canvas, 0);
    const uint32_t page = DocAppendPage(document, 612, 792);
    PageSetRotation(document, page, static_cast<int32_t>(rotation));
    canvas = PageOpenCanvas(document, page, 72);
    return canvas;
  }

  std::string Drawn(const std::function<void(PageCanvas*)>& draw, uint32_t rotation = 0) {
    Open(rotation);
    draw(canvas);
    // The text is read while the canvas is still open, so it is exactly what the callback's calls
    // wrote.
    return std::string(reinterpret_cast<const char*>(StreamGetBuffer(canvas->content)),
                       StreamGetSize(canvas->content));
  }

  PageCanvas* canvas = nullptr;
};

// kQuarterWorld maps (x, y) to (400 - y, x), a quarter turn that keeps rectangles axis-aligned.
// kShearWorld adds half of y to x, and kRotationWorld turns by 30 degrees and shifts by (100, 50);
// neither keeps rectangles aligned.
const Matrix kQuarterWorld = {0, 1, -1, 0, 400, 0};
const Matrix kShearWorld = {1, 0, 0.5f, 1, 0, 0};
const Matrix kRotationWorld = {static_cast<float>(std::cos(M_PI / 6)),
                               static_cast<float>(std::sin(M_PI / 6)),
                               static_cast<float>(-std::sin(M_PI / 6)),
                               static_cast<float>(std::cos(M_PI / 6)), 100, 50};

TEST_F(PathsTest, ShapesByteForByte) {
  // Rectangle(100, 50, 20, 10) is written from its lower-left corner: x 20, width 80, height 40,
  // and page y 792 - 50 = 742, taken from the larger canvas y.
  const struct {
    const char* name;
    std::function<void(PageCanvas*)> draw;
    const char* text;
  } cases[] = {
      {"lines and curves",
       [](PageCanvas* c) {
         // Only y is flipped against the page height: 20 becomes 772 and 40.25 becomes 751.75.
         CanvasMoveTo(c, 10, 20);
         CanvasLineTo(c, 30.5, 40.25);
         CanvasCurveTo(c, 1, 2, 3, 4, 5, 6);
       },
       "10 772 m\n30.5 751.75 l\n1 790 3 788 5 786 c\n"},
      {"rectangle from any two corners", [](PageCanvas* c) { CanvasRectangle(c, 100, 50, 20, 10); },
       "20 742 80 40 re\n"},
      {"painting and clipping",
       [](PageCanvas* c) {
         // Each painting call writes its one operator in list order, even though no path was built
         // first.
         for (auto paint : {CanvasEndPath, CanvasClosePath, CanvasClip, CanvasEoClip, CanvasFill,
                            CanvasEoFill, CanvasFillStroke, CanvasEoFillStroke, CanvasStroke}) {
           paint(c);
         }
       },
       "n\nh\nW\nW*\nf\nf*\nB\nB*\nS\n"},
      {"circle", [](PageCanvas* c) { CanvasCircle(c, 100, 100, 10); },
       "110 692 m\n110 686.4771 105.5228 682 100 682 c\n94.4771 682 90 686.4771 90 692 c\n"
       "90 697.5228 94.4771 702 100 702 c\n105.5228 702 110 697.5228 110 692 c\n"},
      {"circle of radius 0", [](PageCanvas* c) { CanvasCircle(c, 100, 100, 0); },
       "100 692 m\n100 692 100 692 100 692 c\n100 692 100 692 100 692 c\n"
       "100 692 100 692 100 692 c\n100 692 100 692 100 692 c\n"},
      {"ellipse drawn right to left starts at its left edge",
       [](PageCanvas* c) { CanvasEllipse(c, 50, 0, 10, 20); },
       "10 782 m\n10 776.4771 18.9543 772 30 772 c\n41.0456 772 50 776.4771 50 782 c\n"
       "50 787.5228 41.0456 792 30 792 c\n18.9543 792 10 787.5228 10 782 c\n"},
      {"a quarter-turn arc is one piece, nudged up and left",
       [](PageCanvas* c) { CanvasArcAngles(c, 0, 0, 101, 101, 0, 90); },
       "100.4999 741.5001 m\n100.4999 769.1143 78.1141 791.5001 50.4999 791.5001 c\n"},
      {"the same quarter from direction points",
       [](PageCanvas* c) { CanvasArc(c, 0, 0, 101, 101, 200, 50.5, 50.5, -300); },
       "100.4999 741.5001 m\n100.4999 769.1143 78.1141 791.5001 50.4999 791.5001 c\n"},
      {"many turns are one", [](PageCanvas* c) { CanvasArcAngles(c, 0, 0, 101, 101, 0, 3690); },
       "100.4999 741.5001 m\n100.4999 769.1143 78.1141 791.5001 50.4999 791.5001 c\n"},
      {"pie with both radii", [](PageCanvas* c) { CanvasPieAngles(c, 0, 0, 101, 101, 0, 90); },
       "100.4999 741.5001 m\n100.4999 769.1143 78.1141 791.5001 50.4999 791.5001 c\n"
       "50.5 741.5 l\n100.5 741.5 m\n50.5 741.5 l\n"},
      {"a zero sweep piece is exact",
       [](PageCanvas* c) { CanvasArcSegment(c, 1, 50, 50, 10, 10, 0, 0); },
       "60 742 m\n60 742 l\n"},
      {"rounded rectangle", [](PageCanvas* c) { CanvasRoundRect(c, 10, 20, 110, 70, 20, 10); },
       "20 772 m\n100 772 l\n105.5228 772 110 769.7614 110 767 c\n110 727 l\n"
       "110 724.2385 105.5228 722 100 722 c\n20 722 l\n14.4771 722 10 724.2385 10 727 c\n"
       "10 767 l\n10 769.7614 14.4771 772 20 772 c\nh\n"},
      {"rounded rectangle from reversed corners",
       [](PageCanvas* c) { CanvasRoundRect(c, 110, 70, 10, 20, 20, 10); },
       "20 772 m\n100 772 l\n105.5228 772 110 769.7614 110 767 c\n110 727 l\n"
       "110 724.2385 105.5228 722 100 722 c\n20 722 l\n14.4771 722 10 724.2385 10 727 c\n"
       "10 767 l\n10 769.7614 14.4771 772 20 772 c\nh\n"},
      {"non-finite angles draw nothing",
       [](PageCanvas* c) {
         // A NaN start, an infinite sweep and a sweep from -infinity write nothing.
         // CanvasArcFromAngles still fills start, with the box centre (50.5, 50.5) in canvas
         // coordinates rather than a flipped page point.
         const double nan = std::numeric_limits<double>::quiet_NaN();
         CanvasArcAngles(c, 0, 0, 101, 101, nan, 90);
         CanvasPieAngles(c, 0, 0, 101, 101, 0, INFINITY);
         double start[2];
         CanvasArcFromAngles(c, start, 0, 0, 101, 101, -INFINITY, 0);
         EXPECT_EQ(start[0], 50.5);
         EXPECT_EQ(start[1], 50.5);
       },
       ""},
      {"a path ends an open text object",
       [](PageCanvas* c) {
         // inText is set again before the stroke because the move already ended the text object.
         // Each path operator issued with inText set writes ET first.
         c->inText = 1;
         CanvasMoveTo(c, 0, 0);
         c->inText = 1;
         CanvasStroke(c);
       },
       "ET\n0 792 m\nET\nS\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Drawn(c.draw), c.text);
  }
}

// An arc takes one moveto and at most one curve per quarter turn. A pie adds a second moveto for
// its closing radius, as in the byte-for-byte pie case.
TEST_F(PathsTest, ArcPiecesCoverTheSweep) {
  auto count = [](const std::string& text, const char* op) {
    size_t n = 0;
    // Every operator ends in a newline, so " c\n" cannot match inside a number.
    for (size_t at = text.find(op); at != std::string::npos; at = text.find(op, at + 1)) ++n;
    return n;
  };
  // The backwards span 90 to 0 is drawn from 90 round to 360, three quarters, so it gets at most 3
  // curves. Spans of 1e300 degrees must still finish within a full turn's four curves.
  const struct {
    const char* name;
    std::function<void(PageCanvas*)> draw;
    size_t moves, curves;
  } cases[] = {
      {"equal rays give the full ellipse",
       [](PageCanvas* c) { CanvasArc(c, 0, 0, 101, 51, 200, 25, 300, 25); }, 1, 4},
      {"a full turn of angles", [](PageCanvas* c) { CanvasArcAngles(c, 0, 0, 101, 51, 10, 370); },
       1, 4},
      {"a backwards span runs forwards",
       [](PageCanvas* c) { CanvasArcAngles(c, 0, 0, 101, 51, 90, 0); }, 1, 3},
      {"a huge span ends", [](PageCanvas* c) { CanvasArcAngles(c, 0, 0, 101, 51, 0, 1e300); }, 1, 4},
      {"a huge backwards span ends",
       [](PageCanvas* c) { CanvasPieAngles(c, 0, 0, 101, 51, 1e300, -1e300); }, 2, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = Drawn(c.draw);
    EXPECT_EQ(count(text, " m\n"), c.moves);
    EXPECT_GE(count(text, " c\n"), 1u);
    EXPECT_LE(count(text, " c\n"), c.curves);
  }
  // A rectangle one unit wide has no width left: every point lies on the
  // vertical through its centre.
  const std::string text = Drawn([](PageCanvas* c) { CanvasArcAngles(c, 0, 0, 1, 101, 0, 180); });
  // rfind at position 0 checks that the text starts with "0.4999 ". The box 0..1 wide gives radius
  // (1 - 1) / 2 = 0 about x 0.5, so the moveto lies on x 0.5, written nudged as 0.4999.
  EXPECT_EQ(text.rfind("0.4999 ", 0), 0u) << text;
}

// Rectangles stay "re" while the world keeps them axis-aligned, on every
// page turn; a rotated or sheared world draws the four sides.
TEST_F(PathsTest, RectanglesUnderWorldTransformsAndPageTurns) {
  // Under the quarter turn, corners x 20..100 and y 10..50 map to x' = 400 - y in 350..390 and y'
  // = x in 20..100. That gives width 40 and height 80 at page y 792 - 100 = 692: "350 692 40 80
  // re".
  const struct {
    const char* name;
    const Matrix* world;
    const char* text[4];
  } cases[] = {
      {"none",
       nullptr,
       {"20 742 80 40 re\n", "10 20 40 80 re\n", "512 10 80 40 re\n", "562 692 40 80 re\n"}},
      {"rotation",
       &kRotationWorld,
       {"161.6025 648.6987 m\n181.6025 683.3397 l\n112.3205 723.3397 l\n92.3205 688.6987 l\n"
        "161.6025 648.6987 l\n",
        "143.3012 161.6025 m\n108.6602 181.6025 l\n68.6602 112.3205 l\n103.3012 92.3205 l\n"
        "143.3012 161.6025 l\n",
        "450.3974 143.3012 m\n430.3974 108.6602 l\n499.6794 68.6602 l\n519.6794 103.3012 l\n"
        "450.3974 143.3012 l\n",
        "468.6987 630.3974 m\n503.3397 610.3974 l\n543.3397 679.6794 l\n508.6987 699.6794 l\n"
        "468.6987 630.3974 l\n"}},
      {"shear",
       &kShearWorld,
       {"125 742 m\n105 782 l\n25 782 l\n45 742 l\n125 742 l\n",
        "50 125 m\n10 105 l\n10 25 l\n50 45 l\n50 125 l\n",
        "487 50 m\n507 10 l\n587 10 l\n567 50 l\n487 50 l\n",
        "562 667 m\n602 687 l\n602 767 l\n562 747 l\n562 667 l\n"}},
      {"quarter turn",
       &kQuarterWorld,
       {"350 692 40 80 re\n", "20 350 80 40 re\n", "222 20 40 80 re\n", "512 402 80 40 re\n"}},
  };
  for (const auto& c : cases) {
    // The page turn is the index into text. At rotation 1, canvas (x, y) lands at page (y, x), so
    // the same rectangle becomes "10 20 40 80 re".
    for (uint32_t rotation = 0; rotation < 4; ++rotation) {
      SCOPED_TRACE(std::string(c.name) + ", page rotation " + std::to_string(rotation));
      const std::string text = Drawn(
          [&](PageCanvas* canvas) {
            if (c.world) CanvasSetWorldTransform(canvas, *c.world);
            CanvasRectangle(canvas, 100, 50, 20, 10);
          },
          rotation);
      // The sheared and rotated cases close the outline with a fifth lineto back to the start, not
      // with h.
      EXPECT_EQ(text, c.text[rotation]);
    }
  }
}

// Setting the world writes no operator of its own. The content holds only the two widths, so the
// first number is the scaled width and the second, written under the identity world, stays 1.5.
TEST_F(PathsTest, WorldTransformScalesLineWidthsAndReturnsToTheBase) {
  const auto turn = [](double degrees, float scale) {
    const double r = degrees * M_PI / 180;
    return Matrix{static_cast<float>(scale * std::cos(r)), static_cast<float>(scale * std::sin(r)),
                  static_cast<float>(-scale * std::sin(r)), static_cast<float>(scale * std::cos(r)),
                  30, 40};
  };
  // A width is scaled by the square root of how the world scales areas:
  // turns keep it, whatever the angle (up to the matrices' 32-bit floats).
  const struct {
    // {2, 0, 0, 3} scales areas by 6, so 1.5 becomes 1.5 x √6 ≈ 3.674. turn(30, 3) scales areas by
    // 9, so 2 becomes 6. The shear has determinant 1 and keeps 2.
    const char* name;
    Matrix world;
    double width;
    double written;
  } cases[] = {
      {"12 degrees", turn(12, 1), 2, 2},
      {"45 degrees", turn(45, 1), 2, 2},
      {"90 degrees", kQuarterWorld, 2, 2},
      {"30 degrees, three times as large", turn(30, 3), 2, 6},
      {"x doubled, y tripled", Matrix{2, 0, 0, 3, 0, 0}, 1.5, 1.5 * std::sqrt(6.0)},
      {"shear", kShearWorld, 2, 2},
  };
  for (const auto& c : cases) {
    Open();
    const Matrix base = canvas->currentMatrix;
    CanvasSetWorldTransform(canvas, c.world);
    EXPECT_EQ(canvas->worldActive, 1) << c.name;
    CanvasSetLineWidth(canvas, c.width);
    // Returning to the identity must switch the world off, reset xScale to 1 and restore
    // currentMatrix byte for byte, so later operators are written as on a fresh canvas.
    CanvasSetWorldTransform(canvas, Matrix{1, 0, 0, 1, 0, 0});
    EXPECT_EQ(canvas->worldActive, 0);
    EXPECT_EQ(canvas->xScale, 1);
    EXPECT_EQ(std::memcmp(&canvas->currentMatrix, &base, sizeof base), 0);
    CanvasSetLineWidth(canvas, 1.5);
    const std::string text(reinterpret_cast<const char*>(StreamGetBuffer(canvas->content)),
                           StreamGetSize(canvas->content));
    const size_t end = text.find(" w\n");
    ASSERT_NE(end, std::string::npos) << text;
    // The tolerance absorbs the 32-bit matrix entries and the four decimals written.
    EXPECT_NEAR(std::stod(text.substr(0, end)), c.written, 2e-4) << c.name;
    EXPECT_EQ(text.substr(end), " w\n1.5 w\n") << c.name;
  }
}

// Stroked shapes rendered by Poppler pass through sampled points of their
// curves, under each world and page turn.
TEST_F(PathsTest, RenderedCurvesPassThroughTheirPoints) {
  // Three worlds times four page turns give twelve pages in one document.
  test::ScratchDir scratch;
  const Matrix* worlds[] = {nullptr, &kRotationWorld, &kShearWorld};
  const double cx = 300, cy = 250, r = 80;
  for (const Matrix* world : worlds) {
    for (uint32_t rotation = 0; rotation < 4; ++rotation) {
      Open(rotation);
      if (world) CanvasSetWorldTransform(canvas, *world);
      CanvasSetLineWidth(canvas, 4);
      CanvasCircle(canvas, cx, cy, r);
      CanvasStroke(canvas);
      // Three quarters of an ellipse, open at the bottom-right quarter.
      CanvasArcAngles(canvas, cx - 60, cy + 150, cx + 61, cy + 231, 0, 270);
      CanvasStroke(canvas);
      // Clearing the pointer keeps TearDown and the next Open from closing this canvas again.
      CanvasClose(canvas, 1);
      canvas = nullptr;
    }
  }
  const std::string path = scratch.File("curves.pdf");
  test::WriteFileBytes(path, test::SaveToString(document));
  // Pages are counted from 1 in the order the identical loop nest above opened them.
  int page = 1;
  for (const Matrix* world : worlds) {
    for (uint32_t rotation = 0; rotation < 4; ++rotation, ++page) {
      SCOPED_TRACE("page " + std::to_string(page));
      const test::GrayImage render = test::RenderPage(path, page, 72);
      ASSERT_GT(render.width, 0);
      // Canvas space is the displayed page at 72 dpi; the world maps first.
      auto pixel = [&](double x, double y) {
        // The render is of the displayed page at 72 dpi, so after the world map canvas units are
        // pixels whatever the page turn.
        if (world) {
          const double wx = world->a * x + world->c * y + world->e;
          y = world->b * x + world->d * y + world->f;
          x = wx;
        }
        const int px = static_cast<int>(std::floor(x));
        const int py = static_cast<int>(std::floor(y));
        // Points off the render count as white, so a shape drawn off the page fails the dark
        // checks.
        if (px < 0 || py < 0 || px >= render.width || py >= render.height) return uint8_t{255};
        return render.At(px, py);
      };
      // The 16 points, every 22.5 degrees, lie on the 4-unit stroke and must be dark. Points at
      // 0.8 r, 16 units inside the stroke, must be light.
      for (int step = 0; step < 16; ++step) {
        const double t = step * M_PI / 8;
        EXPECT_LT(pixel(cx + r * std::cos(t), cy + r * std::sin(t)), 128) << "circle " << step;
        EXPECT_GT(pixel(cx + r * 0.8 * std::cos(t), cy + r * 0.8 * std::sin(t)), 128);
      }
      // The box cx-60..cx+61 by cy+150..cy+231 gives radii 60 and 40 about (cx + 0.5, cy + 190.5).
      // Steps 1..11 of 22.5 degrees cover the 0..270 sweep without its end points.
      for (int step = 1; step < 12; ++step) {
        // Counter-clockwise as displayed: y goes up the page. The ends,
        // under butt caps, are left out.
        const double t = step * M_PI / 8;
        EXPECT_LT(pixel(cx + 0.5 + 60 * std::cos(t), cy + 190.5 - 40 * std::sin(t)), 128)
            << "arc " << step;
      }
      // -45 degrees lies in the open quarter, so that point must stay light.
      EXPECT_GT(pixel(cx + 0.5 + 60 * std::cos(-M_PI / 4), cy + 190.5 + 40 * std::sin(M_PI / 4)),
                128);
    }
  }
}

}  // namespace
}  // namespace tavex
