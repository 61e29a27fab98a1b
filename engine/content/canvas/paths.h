// Path construction and painting on a canvas, and the curved shapes built
// from lines and cubic Bezier segments. Points are canvas points (canvas
// units, y down), mapped when written; every operation first ends an open
// text object. Shapes only construct: the caller closes, fills or strokes.
#pragma once

#include <cstdint>

#include "engine/content/canvas/canvas.h"

namespace tavex {

// The Bezier circle constant, to exactly these ten decimals.
inline constexpr double kBezierCircle = 0.5522847498;

// Painting and clipping: "n", "h", "W", "W*", "f", "f*", "B", "B*", "S".
void CanvasEndPath(PageCanvas* canvas);
void CanvasClosePath(PageCanvas* canvas);
void CanvasClip(PageCanvas* canvas);
void CanvasEoClip(PageCanvas* canvas);
void CanvasFill(PageCanvas* canvas);
void CanvasEoFill(PageCanvas* canvas);
void CanvasFillStroke(PageCanvas* canvas);
void CanvasEoFillStroke(PageCanvas* canvas);
void CanvasStroke(PageCanvas* canvas);

void CanvasMoveTo(PageCanvas* canvas, double x, double y);
void CanvasLineTo(PageCanvas* canvas, double x, double y);
void CanvasCurveTo(PageCanvas* canvas, double x1, double y1, double x2, double y2, double x3,
                   double y3);
// Two opposite corners: one "re" while the world transform keeps rectangles
// axis-aligned, else the four sides.
void CanvasRectangle(PageCanvas* canvas, double x1, double y1, double x2, double y2);

void CanvasCircle(PageCanvas* canvas, double cx, double cy, double r);
// Bounding corners; the radii are signed, so x2 < x1 starts at the left.
void CanvasEllipse(PageCanvas* canvas, double x1, double y1, double x2, double y2);
// One piece of an elliptical arc of at most a quarter turn; angles in
// radians, counter-clockwise as displayed. first starts a new subpath.
void CanvasArcSegment(PageCanvas* canvas, uint8_t first, double cx, double cy, double rx,
                      double ry, double start, double sweep);
// An arc of the ellipse inside the bounding corners (right and bottom edges
// excluded), counter-clockwise as displayed from the ray towards (sx, sy)
// to the ray towards (ex, ey); equal rays give the full ellipse. Returns the
// arc's first point in start.
void CanvasArcFromPoints(PageCanvas* canvas, double start[2], double x1, double y1, double x2,
                         double y2, double sx, double sy, double ex, double ey);
// The same between two angles in degrees; the sweep is taken within one
// turn, and non-finite angles draw nothing (start is then the centre).
void CanvasArcFromAngles(PageCanvas* canvas, double start[2], double x1, double y1, double x2,
                         double y2, double startAngle, double endAngle);
void CanvasArc(PageCanvas* canvas, double x1, double y1, double x2, double y2, double sx, double sy,
               double ex, double ey);
void CanvasArcAngles(PageCanvas* canvas, double x1, double y1, double x2, double y2,
                     double startAngle, double endAngle);
// The arc with both radii: the closing one, then the opening one as a
// second subpath.
void CanvasPie(PageCanvas* canvas, double x1, double y1, double x2, double y2, double sx, double sy,
               double ex, double ey);
void CanvasPieAngles(PageCanvas* canvas, double x1, double y1, double x2, double y2,
                     double startAngle, double endAngle);
// A closed rounded rectangle; corners in any order; the corner ellipse's
// width and height are not limited to the rectangle's.
void CanvasRoundRect(PageCanvas* canvas, double x1, double y1, double x2, double y2,
                     double ellipseWidth, double ellipseHeight);

}  // namespace tavex
