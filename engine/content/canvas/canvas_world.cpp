// The world transform that a metafile sets while it plays on a canvas.
#include <cmath>

#include "engine/content/canvas/canvas.h"

namespace tavex {
namespace {

bool SameMatrix(const Matrix& m, const Matrix& n) {
  return m.a == n.a && m.b == n.b && m.c == n.c && m.d == n.d && m.e == n.e && m.f == n.f;
}

bool IsIdentity(const Matrix& m) {
  return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.e == 0 && m.f == 0;
}

}  // namespace

void CanvasSetWorldTransform(PageCanvas* canvas, Matrix world) {
  canvas->pointsThroughPlacement = 0;
  if (SameMatrix(world, canvas->worldTransform)) return;
  canvas->worldTransform = world;
  const Matrix& base = canvas->baseMatrix;
  const Matrix& placement = canvas->metafilePlacement;
  const double unit = canvas->unitScale;
  if (IsIdentity(world)) {
    canvas->worldActive = 0;
    if (canvas->placementActive) {
      canvas->currentMatrix = MatrixMultiply(placement, base);
      canvas->directionMatrix = placement;
      canvas->xScale = placement.a * unit;
      canvas->yScale = placement.d * unit;
    } else {
      canvas->currentMatrix = base;
      canvas->xScale = unit;
      canvas->yScale = unit;
    }
    return;
  }
  canvas->worldActive = 1;
  if (canvas->placementActive) {
    const Matrix placed = MatrixMultiply(placement, base);
    canvas->currentMatrix = MatrixMultiply(world, placed);
    canvas->directionMatrix = MatrixMultiply(placement, world);
    canvas->pointPlacementMatrix = placed;
  } else {
    canvas->currentMatrix = MatrixMultiply(world, base);
    canvas->directionMatrix = world;
    canvas->pointPlacementMatrix = base;
  }
  // Line widths follow how far the world stretches a diagonal of 1000 units.
  double x1 = 0, y1 = 0, x2 = 1000, y2 = 1000;
  CanvasTransformPoint(canvas, x1, y1);
  CanvasTransformPoint(canvas, x2, y2);
  canvas->xScale = std::fabs(x2 - x1) * 0.001;
  canvas->yScale = std::fabs(y2 - y1) * 0.001;
}

}  // namespace tavex
