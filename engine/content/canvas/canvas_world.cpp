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
  // A line width is a length across the line, whatever its direction: it
  // scales by the square root of the factor by which the matrix from canvas
  // units to points scales areas, so a turned world keeps its widths and a
  // world that stretches x and y differently takes their geometric mean.
  const Matrix& m = canvas->currentMatrix;
  const double scale = std::sqrt(std::fabs(double{m.a} * m.d - double{m.b} * m.c));
  canvas->xScale = scale;
  canvas->yScale = scale;
}

}  // namespace tavex
