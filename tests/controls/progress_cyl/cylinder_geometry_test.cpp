#include "controls/progress_cyl/cylinder_geometry.h"

#include <gtest/gtest.h>

namespace {

TEST(CylinderGeometry, LevelsAndShadowOffsets) {
  const int levels[] = {1, 51, 102, 153, 204, 255};
  for (int effect = ceFlat; effect <= ceMaximum; ++effect) {
    EXPECT_EQ(CylinderLevel(static_cast<TCylinderEffect>(effect)), levels[effect]);
  }
  EXPECT_EQ(FontShadowOffset(feNone), 0);
  EXPECT_EQ(FontShadowOffset(feInvert), 0);
  EXPECT_EQ(FontShadowOffset(feShadowTopLeft), -1);
  EXPECT_EQ(FontShadowOffset(feShadowBottomRight), 1);
}

TEST(CylinderGeometry, RectanglesAndRefusals) {
  const struct {
    int width, height, bevelWidth, borderWidth;
    bool valid;
    QRect inner;
    double stepHorizontal, stepVertical;
  } cases[] = {
      {150, 22, 1, 2, true, QRect(4, 4, 142, 14), 18, 1},   // 255 div 14, 255 div 142
      {239, 15, 1, 2, true, QRect(4, 4, 231, 7), 36, 1},
      {150, 22, 1, 0, true, QRect(2, 2, 146, 18), 14, 1},
      {9, 9, 1, 2, true, QRect(4, 4, 1, 1), 255, 255},        // the smallest inner rectangle
      {8, 22, 1, 2, false, QRect(), 0, 0},                    // inner rectangle empty
      {150, 22, 1, 9, false, QRect(), 0, 0},
      {150, 22, 5, 0, true, QRect(10, 10, 130, 2), 127, 1},
      {150, 22, 6, 0, false, QRect(), 0, 0},                  // bevel fits, inner does not
      {0, 22, 1, 2, false, QRect(), 0, 0},
  };
  for (const auto& c : cases) {
    const CylinderGeometry geometry =
        ComputeCylinderGeometry(c.width, c.height, c.bevelWidth, c.borderWidth, 255);
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " bevel " << c.bevelWidth
                                    << " border " << c.borderWidth);
    EXPECT_EQ(geometry.valid, c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(geometry.inner, c.inner);
    EXPECT_EQ(geometry.bevelInset, c.bevelWidth + c.borderWidth);
    EXPECT_EQ(geometry.stepHorizontal, c.stepHorizontal);
    EXPECT_EQ(geometry.stepVertical, c.stepVertical);
  }
}

TEST(CylinderGeometry, FillEndLineAndPercentage) {
  // 150 x 22 with the default bevels: d2 = 4. The reciprocal of the range is
  // a 32-bit real, so 150 x 50 x q comes out just under 75 and still rounds to
  // 75; halves of the percentage go to the even neighbour.
  const struct {
    TProgressBarOrientation orientation;
    int min, max, position;
    int fillEnd, line, percent;
  } cases[] = {
      {pbHorizontal, 0, 100, 0, 8, 5, 0},       // the line stays on the second inner column
      {pbHorizontal, 0, 100, 1, 9, 5, 1},
      {pbHorizontal, 0, 100, 50, 79, 75, 50},
      {pbHorizontal, 0, 100, 100, 150, 146, 100},
      {pbHorizontal, 0, 8, 1, 26, 22, 12},      // 12.5 % shows 12
      {pbHorizontal, 0, 8, 3, 61, 57, 38},      // 37.5 % shows 38
      {pbHorizontal, -50, 50, 0, 79, 75, 50},
      {pbVertical, 0, 100, 0, 18, 16, 0},       // kept one row above the inner bottom edge
      {pbVertical, 0, 100, 50, 11, 11, 50},
      {pbVertical, 0, 100, 100, 4, 4, 100},     // the inner top row
  };
  for (const auto& c : cases) {
    const CylinderFill fill =
        ComputeCylinderFill(c.orientation, 150, 22, 4, c.min, c.max, c.position);
    SCOPED_TRACE(testing::Message() << c.orientation << " " << c.min << ".." << c.max << " at "
                                    << c.position);
    EXPECT_EQ(fill.fillEnd, c.fillEnd);
    EXPECT_EQ(fill.lineCoordinate, c.line);
    EXPECT_EQ(fill.percent, c.percent);
  }
}

TEST(CylinderGeometry, TextAndItsPlace) {
  EXPECT_EQ(CylinderText(42, "%", "Done"), "42%");
  EXPECT_EQ(CylinderText(100, "%", "Done"), "Done");
  EXPECT_EQ(CylinderText(100, "%", ""), "100%");
  EXPECT_EQ(CylinderText(0, "", "Done"), "0");
  // A 31 x 15 text on 150 x 22; halves round toward zero, also below zero.
  EXPECT_EQ(CylinderTextOrigin(foLeftToRight, 150, 22, 31, 15), QPoint(59, 4));
  EXPECT_EQ(CylinderTextOrigin(foTopToBottom, 150, 22, 31, 15), QPoint(81, -4));
  EXPECT_EQ(CylinderTextOrigin(foBottomToTop, 150, 22, 31, 15), QPoint(68, 27));
}

}  // namespace
