// The sample document's page of paths and shapes: lines, curves,
// rectangles, ellipses, arcs, pies and rounded rectangles, stroked, filled
// and clipped, plain, under a rotated and under a sheared world.
//
//   --shapes-rotation N   turns the page by N quarter turns (0-3)
#include <cmath>
#include <cstdlib>

#include "bench/engine_sample/sample.h"
#include "engine/content/canvas/canvas.h"
#include "engine/content/canvas/page_canvas.h"
#include "engine/content/canvas/paths.h"
#include "engine/core/document/page_list.h"
#include "engine/core/document/pages.h"

namespace sample {
namespace {

using namespace tavex;

// One row of shapes, each in a 90 x 90 cell starting at (x, y) in canvas
// points.
void DrawRow(PageCanvas* canvas, double x, double y) {
  CanvasSetStrokeColor(canvas, ColorFromRgb(0.1, 0.2, 0.6));
  CanvasSetLineWidth(canvas, 2);
  CanvasMoveTo(canvas, x, y + 80);
  CanvasLineTo(canvas, x + 30, y + 10);
  CanvasCurveTo(canvas, x + 50, y + 90, x + 70, y - 10, x + 80, y + 60);
  CanvasStroke(canvas);

  CanvasSetFillColor(canvas, ColorFromRgb(0.9, 0.5, 0.1));
  CanvasRectangle(canvas, x + 100, y + 10, x + 170, y + 80);
  CanvasFillStroke(canvas);

  CanvasSetFillColor(canvas, ColorFromCmyk(0.6, 0, 0.2, 0));
  CanvasEllipse(canvas, x + 190, y + 15, x + 270, y + 75);
  CanvasFill(canvas);
  CanvasCircle(canvas, x + 230, y + 45, 40);
  CanvasStroke(canvas);

  CanvasSetDash(canvas, "[6 3] 0");
  CanvasArcAngles(canvas, x + 280, y + 10, x + 361, y + 81, 30, 300);
  CanvasStroke(canvas);
  CanvasClearDash(canvas);

  CanvasSetFillColor(canvas, ColorFromGray(0.6));
  CanvasPieAngles(canvas, x + 380, y + 10, x + 451, y + 81, 45, 135);
  CanvasFillStroke(canvas);

  CanvasSetFillColor(canvas, ColorFromRgb(0.2, 0.7, 0.3));
  CanvasRoundRect(canvas, x + 470, y + 15, x + 540, y + 75, 24, 16);
  CanvasFillStroke(canvas);
}

// Stripes seen only through a circular clip.
void DrawClipped(PageCanvas* canvas, double x, double y) {
  CanvasSaveState(canvas);
  CanvasCircle(canvas, x + 45, y + 45, 40);
  CanvasClip(canvas);
  CanvasEndPath(canvas);
  CanvasSetFillColor(canvas, ColorFromRgb(0.8, 0.1, 0.1));
  for (int stripe = 0; stripe < 9; stripe += 2) {
    CanvasRectangle(canvas, x, y + stripe * 10, x + 90, y + stripe * 10 + 10);
  }
  CanvasFill(canvas);
  CanvasRestoreState(canvas);
}

void MakeShapesPage(EngineDocument* document, const SampleOptions& options) {
  const uint32_t page = DocAppendPage(document, 612, 792);
  const auto rotation = options.find("shapes-rotation");
  if (rotation != options.end()) {
    PageSetRotation(document, page, std::atoi(rotation->second.back().c_str()));
  }
  PageCanvas* canvas = PageOpenCanvas(document, page, 72);
  EngineTry(
      document->context,
      [&] {
        DrawRow(canvas, 30, 30);
        DrawClipped(canvas, 30, 130);
        const double turn = 12 * M_PI / 180;
        CanvasSetWorldTransform(canvas, MatrixSet(std::cos(turn), std::sin(turn), -std::sin(turn),
                                                  std::cos(turn), 20, 230));
        DrawRow(canvas, 30, 0);
        CanvasSetWorldTransform(canvas, MatrixSet(1, 0, 0.4, 1, 0, 500));
        DrawRow(canvas, 0, 0);
        CanvasSetWorldTransform(canvas, MatrixSet(1, 0, 0.4, 1, 100, 130));
        DrawClipped(canvas, 0, 0);
        CanvasSetWorldTransform(canvas, MatrixSet(1, 0, 0, 1, 0, 0));
      },
      [&] { CanvasClose(canvas, 1); });
  CanvasClose(canvas, 1);
}

const SamplePageRegistration kShapes({20, "paths and shapes", {"shapes-rotation"}, {},
                                      MakeShapesPage});

}  // namespace
}  // namespace sample
