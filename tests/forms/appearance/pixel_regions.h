// Regions of a rendered page, for checks of where field appearances draw.
#pragma once

#include <gtest/gtest.h>

#include "support/page_render.h"

namespace tavex::test {

// The pixels darker than mid-grey in the rectangle, right and bottom
// exclusive.
inline int DarkPixels(const GrayImage& image, int left, int top, int right, int bottom) {
  int count = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) count += image.At(x, y) < 128;
  }
  return count;
}

// The rectangle of width x height pixels from (left, top) as an image.
inline GrayImage Crop(const GrayImage& image, int left, int top, int width, int height) {
  GrayImage part;
  part.width = width;
  part.height = height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) part.pixels.push_back(image.At(left + x, top + y));
  }
  return part;
}

// Where the text of a 120 x 90 text box shows, as the inner box's
// layout places it: a Helvetica "W" at 20 points is 18.88 wide, and its
// baseline lies the ascent, 14.56, below the text's top.
inline void ExpectNinePositions(const GrayImage& image, int left, int top) {
  for (int position = 0; position < 9; ++position) {
    const PixelBox box = DarkBox(
        Crop(image, left + 120 * (position % 3), top + 90 * (position / 3), 120, 90), 128);
    ASSERT_FALSE(box.empty) << position;
    const double expectedLeft =
        position % 3 == 0 ? 2 : position % 3 == 1 ? 60 - 9.44 : 118 - 18.88;
    const double expectedBaseline =
        position / 3 == 0 ? 2 + 14.56 : position / 3 == 1 ? 45 + 7.28 : 88.0;
    EXPECT_NEAR(box.left, expectedLeft, 1.5) << position;
    EXPECT_NEAR(box.bottom, expectedBaseline, 1.5) << position;
  }
}

}  // namespace tavex::test
