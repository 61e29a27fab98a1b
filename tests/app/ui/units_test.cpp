/*
 * Pins the conversions between inches, centimetres and points that the window uses: margins
 * rounded as the margin list rounds them, sizes kept exact, lengths handed to the worker, and the
 * direction pair for each of the nine position cells.
 */
#include "app/ui/units.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(Units, MarginConversionsRoundAsTheListDoes) {
  // Results in points round to whole numbers and the rest to hundredths, half to even; a
  // conversion to the same unit returns the value unrounded. One inch is taken as 2.541
  // centimetres.
  const struct {
    MeasureUnit from, to;
    double value, expected;
  } cases[] = {
      {kInches, kCentimetres, 1.5, 3.81},   // 3.8115
      {kInches, kPoints, 1.5, 108},
      {kCentimetres, kInches, 5.082, 2},
      {kCentimetres, kPoints, 1, 28},       // 28.335
      {kPoints, kCentimetres, 100, 3.53},   // 3.5292
      {kPoints, kInches, 90, 1.25},
      {kInches, kPoints, 0.5 / 72 * 1, 0},  // 0.5 goes to the even 0
      {kPoints, kInches, 0.36, 0},          // 0.005 hundredths: half to even, 0
      {kInches, kInches, 1.234, 1.234},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(ConvertMargin(c.from, c.to, c.value), c.expected) << c.from << "->" << c.to;
  }
}

TEST(Units, SizesAndWorkerLengths) {
  EXPECT_DOUBLE_EQ(SizeToPoints(kInches, 2), 144);
  EXPECT_DOUBLE_EQ(SizeToPoints(kCentimetres, 2.541), 72);
  EXPECT_DOUBLE_EQ(SizeFromPoints(kCentimetres, 144), 2 * 2.541);
  EXPECT_DOUBLE_EQ(SizeFromPoints(kPoints, 7.25), 7.25);
  EXPECT_DOUBLE_EQ(LengthToWorkerPoints(kInches, 1.5), 108);
  EXPECT_DOUBLE_EQ(LengthToWorkerPoints(kCentimetres, 1), 28);
  EXPECT_DOUBLE_EQ(LengthToWorkerPoints(kPoints, 7.25), 7.25);
  // 0.03125 × 72 = 2.25 points, rounded to 2; lengths already in points pass through unrounded, as
  // 7.25 shows.
  EXPECT_DOUBLE_EQ(LengthToWorkerPoints(kInches, 0.03125), 2);  // 2.25 -> 2
  // The factor is 2.541 / 96 centimetres per pixel, so 192 pixels give 5.082.
  EXPECT_DOUBLE_EQ(PixelToUnitFactor(kCentimetres, 96) * 192, 192 / 96.0 * 2.541);
  EXPECT_DOUBLE_EQ(RoundToDigits(2, 5.082), 5.08);
  // Half to even: 0.125 goes down to 0.12 and 0.375 up to 0.38.
  EXPECT_DOUBLE_EQ(RoundToDigits(2, 0.125), 0.12);
  EXPECT_DOUBLE_EQ(RoundToDigits(2, 0.375), 0.38);
}

TEST(Units, PositionCellsPointAwayFromTheEdges) {
  // Going by the main window test, 1 is forward, 0 backward and -1 free; cell 6, bottom left, is
  // forward horizontally and backward vertically.
  const CellDirections expected[9] = {
      {1, 1}, {-1, 1}, {0, 1}, {1, -1}, {-1, -1}, {0, -1}, {1, 0}, {-1, 0}, {0, 0},
  };
  for (int cell = 0; cell < 9; ++cell) {
    EXPECT_EQ(PositionCellDirections(cell).horizontal, expected[cell].horizontal) << cell;
    EXPECT_EQ(PositionCellDirections(cell).vertical, expected[cell].vertical) << cell;
  }
}

}  // namespace
}  // namespace vantrel
