// The window's unit arithmetic: 72 points per inch, 2.541 centimetres per
// inch and 28.335 points per centimetre (the program's own figures, not
// 2.54 and 28.3465). Rounding goes half to even.
#pragma once

namespace vantrel {

// The unit indexes of the "Units:" lists.
enum MeasureUnit { kInches = 0, kCentimetres = 1, kPoints = 2 };

// x to `digits` decimals, halves to even.
double RoundToDigits(int digits, double x);

// A margin converted between units as the margin list does: to two decimals
// for inches and centimetres, to whole points for points.
double ConvertMargin(MeasureUnit from, MeasureUnit to, double value);

// A size in points and back, without rounding.
double SizeToPoints(MeasureUnit unit, double value);
double SizeFromPoints(MeasureUnit unit, double points);

// A length handed to the worker: whole points, halves to even (inches x 72,
// centimetres x 28.335, points unchanged).
double LengthToWorkerPoints(MeasureUnit unit, double value);

// Pixels to a unit on a screen of `pixelsPerInch`.
double PixelToUnitFactor(MeasureUnit unit, double pixelsPerInch);

// What a position cell does to the margins' directions.
struct CellDirections {
  int horizontal;  // 1 forward (right), 0 backward (left), -1 unchanged (free)
  int vertical;    // 1 forward (down), 0 backward (up), -1 unchanged (free)
};
CellDirections PositionCellDirections(int cell);

}  // namespace vantrel
