/*
 * Converts between inches, centimetres and points using the program's figures. Margins are rounded
 * to hundredths or to whole points, sizes are not rounded, and worker lengths are whole points.
 * All rounding is half to even.
 */
#include "app/ui/units.h"

#include <cmath>

namespace vantrel {
namespace {

constexpr double kPointsPerInch = 72;
constexpr double kCentimetresPerInch = 2.541;
constexpr double kPointsPerCentimetre = 28.335;

// The program never leaves the default rounding mode, to-nearest-even.
double Round(double x) { return std::nearbyint(x); }

// 0.125 gives 12.5, which rounds to 12, so the result is 0.12.
double Hundredths(double x) { return Round(x * 100) / 100; }

}  // namespace

// Scales by a power of ten, rounds to a whole number and scales back.
double RoundToDigits(int digits, double x) {
  const double power = std::trunc(std::exp(digits * std::log(10.0)));
  return Round(x * power) / power;
}

double ConvertMargin(MeasureUnit from, MeasureUnit to, double v) {
  if (from == to) return v;
  switch (from) {
    case kInches:
      // 1.5 inches gives 381.15 hundredths, so 3.81 cm, or exactly 108 points.
      return to == kCentimetres ? Hundredths(v * kCentimetresPerInch) : Round(v * kPointsPerInch);
    case kCentimetres:
      return to == kInches ? Hundredths(v / kCentimetresPerInch) : Round(v * kPointsPerCentimetre);
    case kPoints:
      // 100 points gives 1.39 inches or 3.53 cm.
      return to == kCentimetres ? Hundredths(v / kPointsPerCentimetre)
                                : Hundredths(v / kPointsPerInch);
  }
  return v;
}

double SizeToPoints(MeasureUnit unit, double value) {
  switch (unit) {
    case kInches: return value * kPointsPerInch;
    // Converts by way of inches, so 2.541 cm is exactly 72 points.
    case kCentimetres: return value * kPointsPerInch / kCentimetresPerInch;
    case kPoints: return value;
  }
  return value;
}

double SizeFromPoints(MeasureUnit unit, double points) {
  switch (unit) {
    case kInches: return points / kPointsPerInch;
    case kCentimetres: return points / kPointsPerInch * kCentimetresPerInch;
    case kPoints: return points;
  }
  return points;
}

double LengthToWorkerPoints(MeasureUnit unit, double value) {
  switch (unit) {
    case kInches: return Round(value * kPointsPerInch);
    // 1 cm gives 28.335, which rounds to 28 points.
    case kCentimetres: return Round(value * kPointsPerCentimetre);
    case kPoints: return value;
  }
  return value;
}

double PixelToUnitFactor(MeasureUnit unit, double pixelsPerInch) {
  switch (unit) {
    case kInches: return 1 / pixelsPerInch;
    case kCentimetres: return 1 / pixelsPerInch * kCentimetresPerInch;
    // At 96 pixels per inch, a pixel is 0.75 points.
    case kPoints: return 1 / pixelsPerInch * kPointsPerInch;
  }
  return 1;
}

// cell must be 0 to 8, and it is not checked. For example, cell 2 gives horizontal 0 and vertical
// 1.
CellDirections PositionCellDirections(int cell) {
  // Directions point away from the edges the stamp touches.
  static constexpr CellDirections kCells[9] = {
      {1, 1}, {-1, 1}, {0, 1}, {1, -1}, {-1, -1}, {0, -1}, {1, 0}, {-1, 0}, {0, 0},
  };
  return kCells[cell];
}

}  // namespace vantrel
