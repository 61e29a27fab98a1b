// Circles, ellipses, arcs, pies and rounded rectangles from lines and cubic
// Bezier segments, computed in canvas space; only their points are mapped.
#include <cmath>
#include <numbers>

#include "engine/content/canvas/paths.h"

namespace tavex {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;
// Every point of a curved arc piece is moved up and left by this many
// canvas units.
constexpr double kArcNudge = 0.0001;

// The ellipse inside bounding corners, right and bottom edges excluded.
struct ArcFrame {
  double cx, cy, rx, ry;
};

ArcFrame FrameOf(double x1, double y1, double x2, double y2) {
  const double rx = (std::fabs(x1 - x2) - 1) / 2;
  const double ry = (std::fabs(y1 - y2) - 1) / 2;
  return ArcFrame{(x1 + x2) / 2, (y1 + y2) / 2, rx < 0 ? 0 : rx, ry < 0 ? 0 : ry};
}

// Draws the arc in pieces of at most a quarter turn, the first starting a
// subpath; start receives its first point.
void DrawArc(PageCanvas* canvas, const ArcFrame& f, double angle, double sweep, double start[2]) {
  if (sweep <= 0) sweep += kTwoPi;
  start[0] = f.cx + f.rx * std::cos(angle);
  start[1] = f.cy - f.ry * std::sin(angle);
  uint8_t first = 1;
  while (sweep > kHalfPi) {
    CanvasArcSegment(canvas, first, f.cx, f.cy, f.rx, f.ry, angle, kHalfPi);
    angle += kHalfPi;
    sweep -= kHalfPi;
    first = 0;
  }
  if (sweep >= 0) CanvasArcSegment(canvas, first, f.cx, f.cy, f.rx, f.ry, angle, sweep);
}

// The arc between two angles in degrees. A span of more than one turn
// either way is taken within one turn (a whole number of turns is one full
// turn), so no arc draws extra circles. Returns false, drawing nothing, for
// non-finite angles.
bool DrawArcAngles(PageCanvas* canvas, const ArcFrame& f, double startAngle, double endAngle,
                   double start[2]) {
  if (!std::isfinite(startAngle) || !std::isfinite(endAngle)) {
    start[0] = f.cx;
    start[1] = f.cy;
    return false;
  }
  const double span = endAngle - startAngle;
  if (span > 360 || span <= -360) {
    const double turn = std::fmod(span, 360.0);
    endAngle = startAngle + (turn == 0 ? 360 : turn);
  }
  const double a = startAngle * kPi * (1.0 / 180);
  DrawArc(canvas, f, a, endAngle * kPi * (1.0 / 180) - a, start);
  return true;
}

// Both radii of a pie after its arc.
void DrawRadii(PageCanvas* canvas, const double start[2], double x1, double y1, double x2,
               double y2) {
  const double cx = (x2 - x1) * 0.5 + x1;
  const double cy = (y2 - y1) * 0.5 + y1;
  CanvasLineTo(canvas, cx, cy);
  CanvasMoveTo(canvas, start[0], start[1]);
  CanvasLineTo(canvas, cx, cy);
}

// From the right end round through the bottom, left and top (clockwise as
// displayed for positive radii); not closed.
void DrawEllipse(PageCanvas* canvas, double cx, double cy, double rx, double ry) {
  const double k = kBezierCircle;
  CanvasMoveTo(canvas, cx + rx, cy);
  CanvasCurveTo(canvas, cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
  CanvasCurveTo(canvas, cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
  CanvasCurveTo(canvas, cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
  CanvasCurveTo(canvas, cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
}

}  // namespace

void CanvasCircle(PageCanvas* canvas, double cx, double cy, double r) {
  DrawEllipse(canvas, cx, cy, r, r);
}

void CanvasEllipse(PageCanvas* canvas, double x1, double y1, double x2, double y2) {
  const double rx = (x2 - x1) / 2;
  const double ry = (y2 - y1) / 2;
  DrawEllipse(canvas, x1 + rx, y1 + ry, rx, ry);
}

void CanvasArcSegment(PageCanvas* canvas, uint8_t first, double cx, double cy, double rx,
                      double ry, double start, double sweep) {
  if (sweep == 0) {
    const double x = cx + rx * std::cos(start);
    const double y = cy - ry * std::sin(start);
    if (first) CanvasMoveTo(canvas, x, y);
    CanvasLineTo(canvas, x, y);
    return;
  }
  // The piece is built symmetric about the x axis of a frame turned to its
  // bisector m, then turned back: P0 lands on start, P3 on start + sweep.
  const double h = sweep / 2;
  const double m = start + h;
  const double cosH = std::cos(h);
  const double sinH = std::sin(h);
  const double q = (1 - cosH) * 4 * (1.0 / 3);
  const double lift = sinH - q * cosH / sinH;
  const double u[4] = {cosH, cosH + q, cosH + q, cosH};
  const double v[4] = {sinH, lift, -lift, -sinH};
  const double cosM = std::cos(m);
  const double sinM = std::sin(m);
  double x[4], y[4];
  for (int i = 0; i < 4; ++i) {
    x[i] = (u[i] * cosM + v[i] * sinM) * rx + cx - kArcNudge;
    y[i] = (-u[i] * sinM + v[i] * cosM) * ry + cy - kArcNudge;
  }
  if (first) CanvasMoveTo(canvas, x[0], y[0]);
  CanvasCurveTo(canvas, x[1], y[1], x[2], y[2], x[3], y[3]);
}

void CanvasArcFromPoints(PageCanvas* canvas, double start[2], double x1, double y1, double x2,
                         double y2, double sx, double sy, double ex, double ey) {
  const ArcFrame f = FrameOf(x1, y1, x2, y2);
  // The ellipse's parametric angles of the rays towards the two points.
  const double a = std::atan2(-(sy - f.cy) * f.rx, (sx - f.cx) * f.ry);
  const double b = std::atan2(-(ey - f.cy) * f.rx, (ex - f.cx) * f.ry);
  DrawArc(canvas, f, a, b - a, start);
}

void CanvasArcFromAngles(PageCanvas* canvas, double start[2], double x1, double y1, double x2,
                         double y2, double startAngle, double endAngle) {
  DrawArcAngles(canvas, FrameOf(x1, y1, x2, y2), startAngle, endAngle, start);
}

void CanvasArc(PageCanvas* canvas, double x1, double y1, double x2, double y2, double sx, double sy,
               double ex, double ey) {
  double start[2];
  CanvasArcFromPoints(canvas, start, x1, y1, x2, y2, sx, sy, ex, ey);
}

void CanvasArcAngles(PageCanvas* canvas, double x1, double y1, double x2, double y2,
                     double startAngle, double endAngle) {
  double start[2];
  CanvasArcFromAngles(canvas, start, x1, y1, x2, y2, startAngle, endAngle);
}

void CanvasPie(PageCanvas* canvas, double x1, double y1, double x2, double y2, double sx, double sy,
               double ex, double ey) {
  double start[2];
  CanvasArcFromPoints(canvas, start, x1, y1, x2, y2, sx, sy, ex, ey);
  DrawRadii(canvas, start, x1, y1, x2, y2);
}

void CanvasPieAngles(PageCanvas* canvas, double x1, double y1, double x2, double y2,
                     double startAngle, double endAngle) {
  double start[2];
  if (DrawArcAngles(canvas, FrameOf(x1, y1, x2, y2), startAngle, endAngle, start)) {
    DrawRadii(canvas, start, x1, y1, x2, y2);
  }
}

void CanvasRoundRect(PageCanvas* canvas, double x1, double y1, double x2, double y2,
                     double ellipseWidth, double ellipseHeight) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const double k = kBezierCircle;
  const double rx = ellipseWidth / 2;
  const double ry = ellipseHeight / 2;
  CanvasMoveTo(canvas, x1 + rx, y1);
  CanvasLineTo(canvas, x2 - rx, y1);
  CanvasCurveTo(canvas, x2 - rx + k * rx, y1, x2, y1 + ry - k * ry, x2, y1 + ry);
  CanvasLineTo(canvas, x2, y2 - ry);
  CanvasCurveTo(canvas, x2, y2 - ry + k * ry, x2 - rx + k * rx, y2, x2 - rx, y2);
  CanvasLineTo(canvas, x1 + rx, y2);
  CanvasCurveTo(canvas, x1 + rx - k * rx, y2, x1, y2 - ry + k * ry, x1, y2 - ry);
  CanvasLineTo(canvas, x1, y1 + ry);
  CanvasCurveTo(canvas, x1, y1 + ry - k * ry, x1 + rx - k * rx, y1, x1 + rx, y1);
  CanvasClosePath(canvas);
}

}  // namespace tavex
