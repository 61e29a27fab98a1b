// Path construction and painting operators.
#include "engine/content/canvas/paths.h"

#include <algorithm>
#include <cmath>

#include "engine/content/canvas/canvas_detail.h"

namespace tavex {
namespace {

// Every bare painting and clipping operator in this file, and every construction operator below,
// goes through CanvasEndText before it is written.
void WriteBare(PageCanvas* canvas, const char* op) {
  CanvasEndText(canvas);
  CanvasWriteOperator(canvas, op);
}

// Whether the world transform maps rectangles onto rectangles with sides
// along the axes, so that "re" can describe them.
bool KeepsRectanglesAligned(const PageCanvas* canvas) {
  // Without an active world transform, the points go out as given, so any rectangle stays aligned.
  if (!canvas->worldActive) return true;
  const Matrix& w = canvas->worldTransform;
  // With b and c zero, the transform only scales and shifts. With a and d zero, it also swaps the
  // axes: a=0, b=1, c=-1, d=0 turns by 90 degrees, and the sides still run along the axes.
  return (w.b == 0 && w.c == 0) || (w.a == 0 && w.d == 0);
}

}  // namespace

void CanvasEndPath(PageCanvas* canvas) { WriteBare(canvas, "n"); }
void CanvasClosePath(PageCanvas* canvas) { WriteBare(canvas, "h"); }
void CanvasClip(PageCanvas* canvas) { WriteBare(canvas, "W"); }
void CanvasEoClip(PageCanvas* canvas) { WriteBare(canvas, "W*"); }
void CanvasFill(PageCanvas* canvas) { WriteBare(canvas, "f"); }
void CanvasEoFill(PageCanvas* canvas) { WriteBare(canvas, "f*"); }
void CanvasFillStroke(PageCanvas* canvas) { WriteBare(canvas, "B"); }
void CanvasEoFillStroke(PageCanvas* canvas) { WriteBare(canvas, "B*"); }
void CanvasStroke(PageCanvas* canvas) { WriteBare(canvas, "S"); }

void CanvasMoveTo(PageCanvas* canvas, double x, double y) {
  CanvasEndText(canvas);
  CanvasTransformPoint(canvas, x, y);
  CanvasWriteNumbers(canvas, {x, y});
  CanvasWriteOperator(canvas, " m");
}

void CanvasLineTo(PageCanvas* canvas, double x, double y) {
  CanvasEndText(canvas);
  CanvasTransformPoint(canvas, x, y);
  CanvasWriteNumbers(canvas, {x, y});
  CanvasWriteOperator(canvas, " l");
}

void CanvasCurveTo(PageCanvas* canvas, double x1, double y1, double x2, double y2, double x3,
                   double y3) {
  CanvasEndText(canvas);
  CanvasTransformPoint(canvas, x1, y1);
  CanvasTransformPoint(canvas, x2, y2);
  CanvasTransformPoint(canvas, x3, y3);
  CanvasWriteNumbers(canvas, {x1, y1, x2, y2, x3, y3});
  CanvasWriteOperator(canvas, " c");
}

// A skewed or turned rectangle becomes four line segments back to (x1, y1). No "h" is written, so
// the figure stays open apart from that last segment.
void CanvasRectangle(PageCanvas* canvas, double x1, double y1, double x2, double y2) {
  if (!KeepsRectanglesAligned(canvas)) {
    CanvasMoveTo(canvas, x1, y1);
    CanvasLineTo(canvas, x1, y2);
    CanvasLineTo(canvas, x2, y2);
    CanvasLineTo(canvas, x2, y1);
    CanvasLineTo(canvas, x1, y1);
    return;
  }
  CanvasEndText(canvas);
  CanvasTransformPoint(canvas, x1, y1);
  CanvasTransformPoint(canvas, x2, y2);
  // "re" takes a lower-left corner and a positive width and height. Transformed corners (10, 50)
  // and (30, 20) give "10 20 20 30 re", whichever corner came first.
  CanvasWriteNumbers(canvas, {std::min(x1, x2), std::min(y1, y2), std::fabs(x2 - x1),
                              std::fabs(y2 - y1)});
  CanvasWriteOperator(canvas, " re");
}

}  // namespace tavex
