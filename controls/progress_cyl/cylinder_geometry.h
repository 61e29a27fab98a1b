#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include "controls/progress_cyl/progress_cyl_types.h"

// Where the bar's parts lie, in pixels from the control's top-left corner.
// From the outside in: the outer bevel (BevelWidth wide), the border
// (BorderWidth, in the control's colour), the inner bevel (BevelWidth), then
// the shaded inner rectangle, whose outermost ring carries a one-pixel frame.
struct CylinderGeometry {
  bool valid = false;
  int bevelInset = 0;  // d1 = BevelWidth + BorderWidth
  int innerInset = 0;  // d2 = 2 x BevelWidth + BorderWidth
  QRect outer;
  QRect bevel;
  QRect inner;
  // Shading steps per scan line: level div inner height (horizontal bars) and
  // level div inner width (vertical bars), whole numbers kept as reals.
  double stepHorizontal = 0;
  double stepVertical = 0;
};

// Valid when the control and both the bevel and inner rectangles are at least
// one pixel each way.
CylinderGeometry ComputeCylinderGeometry(int width, int height, int bevelWidth, int borderWidth,
                                         int level);

// Where the fill ends for a position already held to min..max.
struct CylinderFill {
  int fillEnd = 0;
  // Horizontal: the column of the fill-end line (at least one right of the
  // inner left edge). Vertical: its row, kept inside the inner rectangle.
  int lineCoordinate = 0;
  int percent = 0;
};

CylinderFill ComputeCylinderFill(TProgressBarOrientation orientation, int width, int height,
                                 int innerInset, int min, int max, int position);

// "Done" text at 100 % (unless empty), else the percentage and the suffix.
QString CylinderText(int percent, const QString& text, const QString& textDone);

// The text's reference corner (its top-left before turning) for a text of
// textWidth x textHeight pixels, centred on a control of width x height.
QPoint CylinderTextOrigin(TFontOrientation orientation, int width, int height, int textWidth,
                          int textHeight);
