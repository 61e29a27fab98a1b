/*
 * Checks the bitmap layer's creation limits, row stride rounding, mask channel scaling and
 * top-down pixel addressing against fixed expected values.
 */
#include <gtest/gtest.h>

#include <climits>

#include "platform/bitmap/bitmap.h"

namespace vantrel {
namespace {

TEST(BitmapTest, CreationRefusesWhatNoBitmapCanBe) {
  const struct {
    int32_t width, height;
    uint16_t bits;
  } refused[] = {{0, 1, 24}, {-1, 1, 24}, {1, 0, 24}, {1, INT_MIN, 24}, {1, 1, 2}, {1, 1, 0},
                 {INT_MAX, INT_MAX, 32}};
  for (const auto& r : refused) EXPECT_EQ(BitmapCreate(r.width, r.height, r.bits), nullptr);
  // Ten pixels at 1 bit need 10 bits, which round up to one 4-byte word; the negative height still
  // gives an absolute height of 3.
  Bitmap* bitmap = BitmapCreate(10, -3, 1);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->stride, 4u);
  EXPECT_EQ(BitmapAbsoluteHeight(bitmap), 3u);
  EXPECT_EQ(BitmapGetPixel(bitmap, 0, 0), 0u);  // index 0 of black, white
  BitmapFree(bitmap);
}

TEST(BitmapTest, StridesAreWholeWords) {
  EXPECT_EQ(BitmapStride(1, 1), 4u);
  // Thirty-three 1-bit pixels overflow one 32-bit word, so the stride grows to two words, 8 bytes.
  EXPECT_EQ(BitmapStride(33, 1), 8u);
  EXPECT_EQ(BitmapStride(3, 24), 12u);
  // Five 16-bit pixels take 10 bytes, which round up to 12.
  EXPECT_EQ(BitmapStride(5, 16), 12u);
}

TEST(BitmapTest, MaskChannelsScaleToFullRange) {
  EXPECT_EQ(BitmapMaskChannel(0xFFFF, 0xF800), 255);
  EXPECT_EQ(BitmapMaskChannel(0x07E0, 0x07E0), 255);
  EXPECT_EQ(BitmapMaskChannel(0x07E0, 0xF800), 0);
  // The 0x7C00 mask spans five bits, so 0x0400 is step 1 of 31 and scales to 1 * 255 / 31.
  EXPECT_EQ(BitmapMaskChannel(0x0400, 0x7C00), 1 * 255 / 31);
  EXPECT_EQ(BitmapMaskChannel(0x12345678, 0x00FF0000), 0x34);
  EXPECT_EQ(BitmapMaskChannel(0xFFFFFFFF, 0), 0);
}

TEST(BitmapTest, PixelsReadFromTheTopWhateverTheStorageOrder) {
  // Both signs of the height are tried, and row 0 must be the top row in either case.
  for (int32_t height : {2, -2}) {
    Bitmap* bitmap = BitmapCreate(1, height, 24);
    uint8_t* top = BitmapRow(bitmap, 0);
    // Byte 2 of the 24-bit triple comes back in the low byte of the pixel value.
    top[2] = 0xFF;  // red
    EXPECT_EQ(BitmapGetPixel(bitmap, 0, 0), 0x0000FFu);
    EXPECT_EQ(BitmapGetPixel(bitmap, 0, 1), 0u);
    BitmapFree(bitmap);
  }
}

}  // namespace
}  // namespace vantrel
